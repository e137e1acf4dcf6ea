// The message table for HRESULTs.
#include "com/HResult.h"

#include "rtl/SysUtils.h"

namespace com {

// Gives the English text for an HRESULT, from a fixed table or, for a code not listed, as its
// hexadecimal value. The result is therefore never empty, which lets the exception helpers use it
// directly as a message. It depends on nothing but the code: no system call is made and no state
// is changed, so any thread may call it.
rtl::AnsiString SysErrorMessage(HRESULT hr) {
  struct Entry {
    HRESULT code;
    const char* text;
  };
  // Built once and shared by all calls. The texts have no final full stop or line break, matching
  // the trimmed descriptions of OleErrorFromObject. To give a code its own message, add a row; the
  // order matters only if a code appears twice, when the first row wins.
  static const Entry kTable[] = {
      {S_OK, "The operation completed successfully"},
      {S_FALSE, "The operation completed, with a false result"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "Interface not supported"},
      {E_POINTER, "Invalid pointer"},
      {E_ABORT, "Operation aborted"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_ACCESSDENIED, "Access is denied"},
      {E_HANDLE, "The handle is invalid"},
      {E_OUTOFMEMORY, "Not enough storage is available to complete this operation"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
      {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
      {REGDB_E_READREGDB, "Could not read key from registry"},
      {REGDB_E_WRITEREGDB, "Could not write key to registry"},
      {REGDB_E_KEYMISSING, "Could not find the key in the registry"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {REGDB_E_IIDNOTREG, "Interface not registered"},
      {SELFREG_E_TYPELIB, "Failed to register or unregister the type library"},
      {SELFREG_E_CLASS, "Failed to register or unregister the class"},
      {CONNECT_E_CANNOTCONNECT, "Cannot connect to the connection point"},
      {CO_E_NOTINITIALIZED, "CoInitialize has not been called"},
      {CO_E_CLASSSTRING, "Invalid class string"},
      {CO_E_DLLNOTFOUND, "DLL for class not found"},
      {CO_E_ERRORINDLL, "Error in the DLL"},
      {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
      {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set"},
      {RPC_S_SERVER_UNAVAILABLE_HR, "The RPC server is unavailable"},
      {DISP_E_UNKNOWNINTERFACE, "Unknown interface"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_PARAMNOTFOUND, "Parameter not found"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_NONAMEDARGS, "No named arguments"},
      {DISP_E_BADVARTYPE, "Bad variable type"},
      {DISP_E_EXCEPTION, "Exception occurred"},
      {DISP_E_OVERFLOW, "Out of present range"},
      {DISP_E_BADINDEX, "Invalid index"},
      {DISP_E_UNKNOWNLCID, "Unknown language"},
      {DISP_E_ARRAYISLOCKED, "Memory is locked"},
      {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"},
      {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional"},
      {TYPE_E_INVDATAREAD, "Error reading the type library"},
      {TYPE_E_UNSUPFORMAT, "Old format or invalid type library"},
      {TYPE_E_REGISTRYACCESS, "Error accessing the OLE registry"},
      {TYPE_E_LIBNOTREGISTERED, "Library not registered"},
      {TYPE_E_ELEMENTNOTFOUND, "Element not found"},
      {TYPE_E_BADMODULEKIND, "Wrong module kind for the operation"},
      {TYPE_E_CANTLOADLIBRARY, "Error loading type library/DLL"},
      {STG_E_FILENOTFOUND, "The system cannot find the file specified"},
  };
  // A plain linear search over the short table. The whole code must match, so two failures that
  // differ only in their facility keep separate texts.
  for (const Entry& e : kTable)
    if (e.code == hr) return e.text;
  // Failure codes are negative as signed numbers; the cast keeps the same 32 bits but makes them
  // unsigned, so widening cannot put extra F digits in front. An unlisted 0x80041234 gives "Error
  // 0x80041234", and the width of 8 keeps leading zeros for small codes.
  return "Error 0x" + rtl::IntToHex(static_cast<uint32_t>(hr), 8);
}

}  // namespace com
