// Globally unique identifiers as the COM standard lays them out (16 bytes: a 32-bit, two
// 16-bit and eight 8-bit fields) and their registry text form "{XXXXXXXX-XXXX-XXXX-XXXX-
// XXXXXXXXXXXX}". Interface, class and library identifiers (IID, CLSID, LIBID) are all GUIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/AnsiString.h"

namespace com {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  friend constexpr bool operator<(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    return false;
  }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

// Clients written in C pass REFIID and REFCLSID as pointers, and may pass a null one. Whether a
// reference received at such a boundary came from a null pointer, called with its address
// (IsNullRef(&iid)): the address goes through a volatile, so that the compiler cannot assume
// that a reference is never null.
inline bool IsNullRef(const GUID* address) {
  const GUID* volatile seen = address;
  return seen == nullptr;
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

// Parses exactly "{8-4-4-4-12}" hex digits (either case). Returns nothing for any other text:
// missing braces, wrong length or dash positions, a non-hex digit, trailing characters.
constexpr std::optional<GUID> TryParseGUID(std::string_view s) {
  if (s.size() != 38 || s[0] != '{' || s[37] != '}') return std::nullopt;
  for (std::size_t dash : {9u, 14u, 19u, 24u})
    if (s[dash] != '-') return std::nullopt;
  // Hex digits of the 32 nibbles, skipping braces and dashes.
  uint8_t nib[32] = {};
  int n = 0;
  for (std::size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    int d = detail::HexDigit(s[i]);
    if (d < 0) return std::nullopt;
    nib[n++] = static_cast<uint8_t>(d);
  }
  auto value = [&](int from, int count) {
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) v = (v << 4) | nib[from + k];
    return v;
  };
  GUID g{};
  g.Data1 = value(0, 8);
  g.Data2 = static_cast<uint16_t>(value(8, 4));
  g.Data3 = static_cast<uint16_t>(value(12, 4));
  for (int k = 0; k < 8; ++k) g.Data4[k] = static_cast<uint8_t>(value(16 + 2 * k, 2));
  return g;
}

// For constants: ParseGUID("{…}") in a constexpr initializer fails to compile when malformed.
constexpr GUID ParseGUID(std::string_view s) {
  auto g = TryParseGUID(s);
  if (!g) throw "malformed GUID";
  return *g;
}

// The registry form, upper-case hex with braces: "{04358C48-9CDD-11D3-924B-00C0DF803B5F}".
rtl::AnsiString GUIDToString(const GUID& guid);
// As TryParseGUID; raises EOleSysError with CO_E_CLASSSTRING for malformed text.
GUID StringToGUID(std::string_view text);
// True when the GUID is GUID_NULL.
constexpr bool IsNullGUID(const GUID& g) {
  return g == GUID_NULL;
}

struct GUIDHash {
  std::size_t operator()(const GUID& g) const noexcept;
};

}  // namespace com
