// Prefix matching of request paths to extensions (see MountTable.h).
#include "MountTable.h"

#include <algorithm>
#include <stdexcept>

#include "CaselessText.h"

namespace webhost {

// Sorts the table by falling prefix length on every insertion, so that Match can return its first
// hit as the longest one. All checks come before the insertion, so a rejected prefix leaves the
// table unchanged.
void MountTable::Add(std::string_view prefix, ExtensionModule* module) {
  if (prefix.empty() || prefix.front() != '/')
    throw std::invalid_argument("mount prefix '" + std::string(prefix) + "' must begin with '/'");
  while (!prefix.empty() && prefix.back() == '/') prefix.remove_suffix(1);
  // Runs after the trailing slashes are gone, so "/Site//" passes as "/Site" but "/a//b" throws.
  if (prefix.find("//") != std::string_view::npos)
    throw std::invalid_argument("mount prefix '" + std::string(prefix) + "' has an empty segment");
  // Equal length plus a caseless prefix match means equality: "/site" collides with "/Site".
  for (const Mount& m : mounts_)
    if (m.Prefix.size() == prefix.size() && StartsWithCaseless(m.Prefix, prefix))
      throw std::invalid_argument("prefix '" + (prefix.empty() ? std::string("/") : std::string(prefix)) +
                                  "' is mounted twice");
  mounts_.push_back({std::string(prefix), module});
  std::stable_sort(mounts_.begin(), mounts_.end(),
                   [](const Mount& a, const Mount& b) { return a.Prefix.size() > b.Prefix.size(); });
}

std::optional<MountMatch> MountTable::Match(std::string_view path) const {
  for (const Mount& m : mounts_) {
    if (!StartsWithCaseless(path, m.Prefix)) continue;
    // The size test keeps the index in range; "/Sitemap" has 'm' at index 5, so "/Site" is
    // skipped.
    if (path.size() != m.Prefix.size() && path[m.Prefix.size()] != '/') continue;
    return MountMatch{m.Module, path.substr(0, m.Prefix.size()), path.substr(m.Prefix.size())};
  }
  return std::nullopt;
}

}  // namespace webhost
