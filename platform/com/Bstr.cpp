// BSTR allocation: one malloc block holding the 32-bit byte length, the characters and a NUL.
#include "com/Bstr.h"

#include <cstdlib>
#include <cstring>

namespace com {

namespace {
constexpr std::size_t kPrefix = sizeof(uint32_t);

// Allocates a BSTR of `bytes` bytes (contents copied from `src` when given, zero otherwise).
BSTR Allocate(const void* src, std::size_t bytes) {
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // Two NUL bytes after the text, plus one more when the byte length is odd.
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + 3));
  if (!block) return nullptr;
  uint32_t len = static_cast<uint32_t>(bytes);
  std::memcpy(block, &len, kPrefix);
  if (src)
    std::memcpy(block + kPrefix, src, bytes);
  else
    std::memset(block + kPrefix, 0, bytes);
  std::memset(block + kPrefix + bytes, 0, 3);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t WideLength(const OLECHAR* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}
}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return Allocate(text, WideLength(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  return Allocate(text, std::size_t(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* text, UINT length) {
  return Allocate(text, length);
}

BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length) {
  if (!bstr) return 0;
  BSTR fresh = Allocate(text, std::size_t(length) * sizeof(OLECHAR));
  if (!fresh) return 0;
  SysFreeString(*bstr);
  *bstr = fresh;
  return 1;
}

BOOL SysReAllocString(BSTR* bstr, const OLECHAR* text) {
  return SysReAllocStringLen(bstr, text, text ? static_cast<UINT>(WideLength(text)) : 0);
}

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(reinterpret_cast<unsigned char*>(bstr) - kPrefix);
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t len;
  std::memcpy(&len, reinterpret_cast<unsigned char*>(bstr) - kPrefix, kPrefix);
  return len;
}

UINT SysStringLen(BSTR bstr) {
  return SysStringByteLen(bstr) / sizeof(OLECHAR);
}

rtl::WideString BstrToWide(BSTR bstr) {
  return bstr ? rtl::WideString(bstr, SysStringLen(bstr)) : rtl::WideString();
}

BSTR WideToBstr(std::u16string_view text) {
  return SysAllocStringLen(text.data() ? text.data() : u"", static_cast<UINT>(text.size()));
}

BSTR AnsiToBstr(std::string_view ansi) {
  return WideToBstr(rtl::AnsiToWide(ansi));
}

rtl::AnsiString BstrToAnsi(BSTR bstr) {
  return rtl::WideToAnsi(BstrToWide(bstr));
}

}  // namespace com
