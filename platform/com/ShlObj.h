// The shell's COM interfaces that extensions implement, and the shell's constants they see.
//
// A copy hook is an in-process object that the shell creates for every handler listed under
// HKEY_CLASSES_ROOT\Directory\shellex\CopyHookHandlers (one subkey per handler, its default
// value the handler's CLSID) and asks, before it moves, copies, deletes or renames a folder,
// whether to go ahead.
#pragma once

#include "com/Unknown.h"

namespace com {

// Folder operations, as the shell passes them in wFunc.
enum : UINT { FO_MOVE = 1, FO_COPY = 2, FO_DELETE = 3, FO_RENAME = 4 };

// File attributes of dwSrcAttribs / dwDestAttribs.
enum : DWORD { FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_DIRECTORY = 0x10 };

// The registry key that lists the folder copy hooks (under HKEY_CLASSES_ROOT).
inline constexpr const char* kCopyHookHandlersKey = "Directory\\shellex\\CopyHookHandlers";

// The ANSI copy hook. CopyCallback answers IDYES (6) to let the operation proceed, IDNO (7) to
// skip this folder, IDCANCEL (2) to cancel the whole operation. Paths are ANSI strings; the
// destination is null for operations without one.
struct ICopyHookA : IUnknown {
  static constexpr GUID Iid = ParseGUID("{000214EF-0000-0000-C000-000000000046}");
  using InterfaceBase = IUnknown;
  virtual UINT KW_STDCALL CopyCallback(void* hwnd, UINT wFunc, UINT wFlags, const char* pszSrcFile, DWORD dwSrcAttribs,
                                       const char* pszDestFile, DWORD dwDestAttribs) = 0;

 protected:
  ~ICopyHookA() = default;
};

inline constexpr const GUID& IID_IShellCopyHookA = ICopyHookA::Iid;

}  // namespace com
