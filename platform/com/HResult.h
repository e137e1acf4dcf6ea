// HRESULT, the result of every COM call: bit 31 set means failure, the low 16 bits carry the
// code, bits 16..28 the facility. The standard codes keep their published numbers, because
// clients compare them by value.
#pragma once

#include <cstdint>

#include "rtl/AnsiString.h"

namespace com {

using HRESULT = int32_t;
using SCODE = int32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using UINT = uint32_t;
using INT = int32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using LCID = uint32_t;

// Only the sign counts, because bit 31 is the sign bit of the 32-bit integer. S_FALSE (1)
// therefore passes as success, and a comparison with S_OK would wrongly treat it as a failure.
constexpr bool SUCCEEDED(HRESULT hr) {
  return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
  return hr < 0;
}
// The parts are joined without masking, so a code above 0xFFFF would spill into the facility bits.
// Severity 1, facility 4 and code 0x154 give 0x80040154, which is REGDB_E_CLASSNOTREG.
constexpr HRESULT MAKE_HRESULT(unsigned severity, unsigned facility, unsigned code) {
  return static_cast<HRESULT>((severity << 31) | (facility << 16) | code);
}
// The cast to unsigned comes first so that the shift brings in zeros rather than copies of the
// sign bit. For 0x80070005 the shift leaves 0x8007, and the mask drops the severity bit to give 7.
constexpr unsigned HRESULT_FACILITY(HRESULT hr) {
  return (static_cast<uint32_t>(hr) >> 16) & 0x1FFF;
}
constexpr unsigned HRESULT_CODE(HRESULT hr) {
  return static_cast<uint32_t>(hr) & 0xFFFF;
}
constexpr unsigned FACILITY_WIN32 = 7;
// Zero has to stay S_OK, since adding the severity bit would turn success into a failure. Error 5
// becomes 0x80070005, the same value as E_ACCESSDENIED. The argument must be a plain system error:
// only its low 16 bits survive, so an HRESULT passed in would lose its own facility.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t e) {
  return e == 0 ? 0 : static_cast<HRESULT>((e & 0xFFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// Pasting the u suffix keeps the literal unsigned until the cast makes it the negative number that
// FAILED tests for. The macro is undefined again after the table.
#define KW_HR(x) static_cast<::com::HRESULT>(x##u)
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = KW_HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = KW_HR(0x80004002);
inline constexpr HRESULT E_POINTER = KW_HR(0x80004003);
inline constexpr HRESULT E_ABORT = KW_HR(0x80004004);
inline constexpr HRESULT E_FAIL = KW_HR(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = KW_HR(0x8000FFFF);
// This code and the next three have facility 7, so HRESULT_FROM_WIN32 yields the same values from
// system errors 5, 6, 14 and 87.
inline constexpr HRESULT E_ACCESSDENIED = KW_HR(0x80070005);
inline constexpr HRESULT E_HANDLE = KW_HR(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = KW_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = KW_HR(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = KW_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = KW_HR(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = KW_HR(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = KW_HR(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = KW_HR(0x80040152);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = KW_HR(0x80040154);
inline constexpr HRESULT REGDB_E_IIDNOTREG = KW_HR(0x80040155);
inline constexpr HRESULT SELFREG_E_TYPELIB = KW_HR(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = KW_HR(0x80040201);
// This value and the next repeat those of the two SELFREG_E codes above. The meaning depends on
// which call returned it, and one switch cannot have cases for both names.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = KW_HR(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = KW_HR(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = KW_HR(0x80040202);
inline constexpr HRESULT CO_E_NOTINITIALIZED = KW_HR(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = KW_HR(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = KW_HR(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = KW_HR(0x800401F9);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = KW_HR(0x80080005);
inline constexpr HRESULT RPC_E_CHANGED_MODE = KW_HR(0x80010106);
// The remote procedure call transport could not reach the named machine.
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE_HR = KW_HR(0x800706BA);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = KW_HR(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = KW_HR(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = KW_HR(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = KW_HR(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = KW_HR(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = KW_HR(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = KW_HR(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = KW_HR(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = KW_HR(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = KW_HR(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = KW_HR(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = KW_HR(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = KW_HR(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = KW_HR(0x8002000F);

// The TYPE_E codes share facility 2 with the DISP_E codes above and differ by their larger code
// part: 0x80028018 has code 0x8018, while 0x80020008 has code 8.
inline constexpr HRESULT TYPE_E_INVDATAREAD = KW_HR(0x80028018);
inline constexpr HRESULT TYPE_E_UNSUPFORMAT = KW_HR(0x80028019);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = KW_HR(0x8002801C);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = KW_HR(0x8002801D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = KW_HR(0x8002802B);
inline constexpr HRESULT TYPE_E_BADMODULEKIND = KW_HR(0x800288BD);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = KW_HR(0x80029C4A);
inline constexpr HRESULT STG_E_FILENOTFOUND = KW_HR(0x80030002);
#undef KW_HR

// The system's text for a code ("Interface not supported" …), as the platform's message table
// words it; unknown codes read "Error 0x80041234". Used as the message of EOleSysError.
rtl::AnsiString SysErrorMessage(HRESULT hr);

}  // namespace com
