// Text form of GUIDs.
#include "com/Guid.h"

#include <cstdio>

#include "com/ComClient.h"

namespace com {

// Converts GUIDs to and from their braced text, raising an exception for malformed input, and
// hashes them for unordered containers.
rtl::AnsiString GUIDToString(const GUID& g) {
  char buf[40];
  // The text is 38 characters, so with its NUL it takes 39 of the 40 bytes.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

GUID StringToGUID(std::string_view text) {
  if (auto g = TryParseGUID(text)) return *g;
  throw EOleSysError(SysErrorMessage(CO_E_CLASSSTRING), CO_E_CLASSSTRING);
}

std::size_t GUIDHash::operator()(const GUID& g) const noexcept {
  uint64_t h = g.Data1 ^ (uint64_t(g.Data2) << 32) ^ (uint64_t(g.Data3) << 48);
  for (int i = 0; i < 8; ++i) h = h * 1099511628211ull ^ g.Data4[i];
  return static_cast<std::size_t>(h);
}

}  // namespace com
