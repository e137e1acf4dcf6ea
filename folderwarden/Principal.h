// The folder operation logger: a shell copy hook that announces every folder move, copy,
// delete and rename with a message box, appends a record of it to "\Datos.roc" in the root of
// the current drive, and always lets the operation go ahead.
//
// A record is three or four lines, each ended by CR LF: the time of day in the long time format
// (taken when the box has been closed), the source path, the destination path (only when one was
// passed; an empty one gives an empty line) and the operation code in decimal. A Ctrl-Z within
// the last 128 bytes of an existing log marks its end: the log is cut there first.
//
// The log is written soundly where nothing else says how: each record goes in with one append
// under an exclusive lock on the log (the Ctrl-Z cut under the same lock), so records of
// concurrent threads and processes never interleave; a log that cannot be opened, created or
// written is left exactly as it was, one line on standard error says why, and the call still
// answers 6.
#pragma once

#include "activex/ComObj.h"
#include "com/ShlObj.h"
#include "folderwarden/FolderWarden_TLB.h"

namespace Principal {

using com::DWORD;
using com::UINT;

inline constexpr com::GUID CLASS_RegistroCarpetas = com::ParseGUID("{2935C520-9DEF-11D2-8289-0000B0DF8189}");

class TRegistroCarpetas : public activex::Implements<activex::TComObject, com::ICopyHookA> {
 public:
  // Shows "Vi a intentalo", then appends the record of the operation. Returns 6 (IDYES) on
  // every call, whether or not the record could be written.
  UINT KW_STDCALL CopyCallback(void* hwnd, UINT wFunc, UINT wFlags, const char* pszSrcFile, DWORD dwSrcAttribs,
                               const char* pszDestFile, DWORD dwDestAttribs) override;
};

// Unit initialization: creates the class factory of RegistroCarpetas.
void Initialization();

}  // namespace Principal
