// Run-time library basics: the exception hierarchy of the class library, integer and float
// formatting, Format with the platform's directives, and small string helpers. Everything here
// works on AnsiString (Windows-1252 bytes).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rtl/AnsiString.h"

namespace rtl {

// Base of every class-library failure. Message() is the system's own (Windows-1252) text;
// what() gives the same text in UTF-8 for terminals and logs of the host.
//
// The one rule for exception texts: a raise site hands Exception Windows-1252 text (literals
// with non-ASCII characters through _ansi, outside text such as file names through Utf8ToAnsi);
// what() of every exception, ours or the standard library's, is UTF-8. A window shows
// ExceptionMessage(e); a terminal or log writes e.what() as it is. Nothing converts twice.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message);
  ~Exception() override;
  const AnsiString& Message() const { return message_; }
  void SetMessage(AnsiString message);
  const char* what() const noexcept override { return utf8_.c_str(); }
  // The exception's class name as the platform names it ("EInOutError").
  virtual const char* ClassName() const { return "Exception"; }

 private:
  AnsiString message_;
  std::string utf8_;
};

// The text of any exception as the system's strings are (Windows-1252): Message() of ours,
// what() of any other converted from UTF-8.
AnsiString ExceptionMessage(const std::exception& e);
// The text for a terminal (UTF-8), with the class name of ours: "No such file (EInOutError)".
// A host takes it before unloading a package whose code may have raised the exception.
std::string DescribeException(const std::exception& e);

#define KW_DECLARE_EXCEPTION(Name, Base)                     \
  class Name : public Base {                                 \
    using KwBase = Base;                                     \
                                                             \
   public:                                                   \
    using KwBase::KwBase;                                    \
    const char* ClassName() const override { return #Name; } \
  }

KW_DECLARE_EXCEPTION(EAbort, Exception);
KW_DECLARE_EXCEPTION(EConvertError, Exception);
KW_DECLARE_EXCEPTION(EAssertionFailed, Exception);
KW_DECLARE_EXCEPTION(EInvalidCast, Exception);
KW_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KW_DECLARE_EXCEPTION(EInvalidPointer, Exception);
KW_DECLARE_EXCEPTION(EOutOfMemory, Exception);
KW_DECLARE_EXCEPTION(EIntError, Exception);
KW_DECLARE_EXCEPTION(EDivByZero, EIntError);
KW_DECLARE_EXCEPTION(ERangeError, EIntError);
KW_DECLARE_EXCEPTION(EExternal, Exception);
KW_DECLARE_EXCEPTION(EPackageError, Exception);
KW_DECLARE_EXCEPTION(EResNotFound, Exception);

// An operating-system call failed; ErrorCode is the system's error number.
class EOSError : public Exception {
 public:
  EOSError(AnsiString message, int errorCode) : Exception(std::move(message)), code_(errorCode) {}
  int ErrorCode() const { return code_; }
  const char* ClassName() const override { return "EOSError"; }

 private:
  int code_;
};

// A checked file operation failed; ErrorCode is the run time's I/O error number (2 file not
// found, 3 path not found, 5 access denied, 100 read beyond end of file, 103 file not open…).
class EInOutError : public Exception {
 public:
  EInOutError(AnsiString message, int errorCode) : Exception(std::move(message)), code_(errorCode) {}
  int ErrorCode() const { return code_; }
  const char* ClassName() const override { return "EInOutError"; }

 private:
  int code_;
};

// Raises EAbort, the silent exception.
[[noreturn]] void Abort();

// Raises EAssertionFailed with the platform's text "<message> (<unit>, line <n>)"; an empty
// message reads "Assertion failed".
[[noreturn]] void AssertFailed(const AnsiString& message, const char* unit, int line);

// ---- integers and floats ---------------------------------------------------------------

AnsiString IntToStr(int64_t value);
// Upper-case hexadecimal, zero-padded to at least `digits` characters.
AnsiString IntToHex(uint64_t value, int digits);
// Decimal or $hex text with optional sign and surrounding blanks; raises EConvertError
// "'<text>' is not a valid integer value" otherwise or when it does not fit 32 bits.
int32_t StrToInt(const AnsiString& text);
int64_t StrToInt64(const AnsiString& text);
int32_t StrToIntDef(const AnsiString& text, int32_t fallback);
bool TryStrToInt(const AnsiString& text, int32_t& value);
// General format with 15 significant digits, as the platform prints floats.
AnsiString FloatToStr(double value);

// ---- Format ----------------------------------------------------------------------------

using FormatArg = std::variant<int64_t, uint64_t, double, AnsiString, const void*>;

namespace detail {
template <class T>
FormatArg ToFormatArg(const T& v) {
  if constexpr (std::is_same_v<T, bool>)
    return int64_t(v);
  else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
    return int64_t(v);
  else if constexpr (std::is_integral_v<T>)
    return uint64_t(v);
  else if constexpr (std::is_enum_v<T>)
    return int64_t(v);
  else if constexpr (std::is_floating_point_v<T>)
    return double(v);
  else if constexpr (std::is_convertible_v<T, std::string_view>)
    return AnsiString(std::string_view(v));
  else if constexpr (std::is_pointer_v<T>)
    return static_cast<const void*>(v);
  else
    static_assert(sizeof(T) == 0, "unsupported Format argument");
}
}  // namespace detail

// The platform's Format: directives %[index:][-][width][.precision]type with the types
// d u x (integers), e f g n m (floats), s (strings), p (pointers) and %% for a percent sign.
// A directive whose argument is missing or of the wrong kind raises EConvertError.
AnsiString FormatV(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
AnsiString Format(std::string_view format, const Args&... args) {
  return FormatV(format, {detail::ToFormatArg(args)...});
}

// ---- strings ---------------------------------------------------------------------------

AnsiString UpperCase(std::string_view s);  // ASCII letters only, as the platform's UpperCase
AnsiString LowerCase(std::string_view s);
AnsiString AnsiUpperCase(std::string_view s);  // every Windows-1252 letter
AnsiString AnsiLowerCase(std::string_view s);
AnsiString Trim(std::string_view s);  // removes blanks and control characters at both ends
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);
// Case-insensitive comparison of ASCII letters: < 0, 0 or > 0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
AnsiString QuotedStr(std::string_view s);
bool IsValidIdent(std::string_view s);
// Decodes the %XX escapes of `text` into `out` (and, with plusIsBlank, '+' into a blank, as
// form fields and query strings write one). Returns the offset of the first '%' that is not
// followed by two hex digits, out holding what came before it, or npos when all was decoded.
std::size_t PercentDecode(std::string_view text, AnsiString& out, bool plusIsBlank);

}  // namespace rtl
