// BSTR: length-prefixed UTF-16 text. The pointer points at the first character; the four bytes
// before it hold the length in bytes (without the closing NUL), and the text is followed by a
// NUL character, so a BSTR is also a valid NUL-terminated string. A null BSTR is the empty
// text. Allocation and release go through the Sys* functions only.
//
// The system's own text is Windows-1252 (AnsiString); AnsiToBstr/BstrToAnsi convert at the COM
// boundary. Bstr is the owning wrapper for C++ code.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "com/HResult.h"
#include "rtl/AnsiString.h"

namespace com {

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// A new BSTR holding the NUL-terminated text (null for a null argument); null when out of memory.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `length` characters copied from `text`, or left zeroed when text is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// A new BSTR whose byte length is `length` (may be odd), copied from the bytes of `text`.
BSTR SysAllocStringByteLen(const char* text, UINT length);
// Replaces *bstr with a copy of text, freeing the old one. FALSE when out of memory.
BOOL SysReAllocString(BSTR* bstr, const OLECHAR* text);
BOOL SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
void SysFreeString(BSTR bstr);
// The length in characters (0 for null), and in bytes.
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

// The UTF-16 text of a BSTR, and a new BSTR from UTF-16.
rtl::WideString BstrToWide(BSTR bstr);
BSTR WideToBstr(std::u16string_view text);
// Windows-1252 ↔ BSTR; characters outside the code page become '?'.
BSTR AnsiToBstr(std::string_view ansi);
rtl::AnsiString BstrToAnsi(BSTR bstr);

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : b_(WideToBstr(text)) {}
  static Bstr FromAnsi(std::string_view ansi) { return Attach(AnsiToBstr(ansi)); }
  static Bstr Attach(BSTR b) {
    Bstr r;
    r.b_ = b;
    return r;
  }
  Bstr(const Bstr& o) : b_(o.b_ ? SysAllocStringLen(o.b_, SysStringLen(o.b_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept {
    std::swap(b_, o.b_);
    return *this;
  }
  ~Bstr() { SysFreeString(b_); }

  BSTR Get() const { return b_; }
  BSTR Detach() { return std::exchange(b_, nullptr); }
  // For out parameters: frees what is held and returns the slot.
  BSTR* Put() {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }
  UINT Length() const { return SysStringLen(b_); }
  rtl::WideString Wide() const { return BstrToWide(b_); }
  rtl::AnsiString Ansi() const { return BstrToAnsi(b_); }

 private:
  BSTR b_ = nullptr;
};

}  // namespace com
