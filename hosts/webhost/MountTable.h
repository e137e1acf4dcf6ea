// URL prefixes mapped to web extensions. A request belongs to the mount whose prefix is the
// longest one matching its path at a segment boundary: "/Site" serves "/Site" and "/Site/x",
// never "/Sitemap". Prefixes compare without regard to case, as the platform's web server
// compares paths; the prefix "/" serves every path.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webhost {

class ExtensionModule;

struct MountMatch {
  ExtensionModule* Module;
  std::string_view ScriptName;  // the matched part of the path ("" for the root mount)
  std::string_view PathInfo;    // the rest, "" or beginning with '/'
};

class MountTable {
 public:
  // Adds a mount. The prefix must begin with '/'; a trailing '/' is dropped. Throws
  // std::invalid_argument for an invalid prefix or one that is mounted already.
  void Add(std::string_view prefix, ExtensionModule* module);
  // The mount serving the decoded `path`, or nothing; the views point into `path`.
  std::optional<MountMatch> Match(std::string_view path) const;
  bool Empty() const { return mounts_.empty(); }

 private:
  struct Mount {
    std::string Prefix;  // without trailing '/'; "" for the root
    ExtensionModule* Module;
  };
  std::vector<Mount> mounts_;  // longest prefix first
};

}  // namespace webhost
