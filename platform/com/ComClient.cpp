// OLE exceptions and creation helpers for clients.
#include "com/ComClient.h"

namespace com {

// Turns failed COM calls into exceptions and wraps object creation and ProgID lookup for clients.
// The creation and lookup helpers pass each HRESULT through OleCheck or test it themselves, and
// failures end in OleError unless the thread's error information supplies a better message. That
// information sits in a per-thread slot which GetErrorInfo empties, so it has to be read right
// after the failed call.
void OleError(HRESULT hr) {
  throw EOleSysError(SysErrorMessage(hr), hr);
}

void OleErrorFromObject(HRESULT hr, IUnknown* object, REFIID iid) {
  ComPtr<ISupportErrorInfo> support;
  // The comparison is with S_OK because S_FALSE, the answer for an interface without error
  // information, is a success code too.
  if (object && SUCCEEDED(object->QueryInterface(ISupportErrorInfo::Iid, support.PutVoid())) &&
      support->InterfaceSupportsErrorInfo(iid) == S_OK) {
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) == S_OK && info) {
      Bstr description, source, helpFile;
      DWORD context = 0;
      // The getters' results are not checked: a Bstr left null simply reads as empty text.
      info->GetDescription(description.Put());
      info->GetSource(source.Put());
      info->GetHelpFile(helpFile.Put());
      info->GetHelpContext(&context);
      rtl::AnsiString text = description.Ansi();
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
      // Trimming can use up the whole text: a description of just "." ends up here and gets the
      // system's message.
      if (text.empty()) text = SysErrorMessage(hr);
      throw EOleException(text, hr, source.Ansi(), helpFile.Ansi(), static_cast<int>(context));
    }
  }
  OleError(hr);
}

ComPtr<IUnknown> CreateComObject(REFCLSID clsid) {
  ComPtr<IUnknown> object;
  OleCheck(
      CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IUnknown::Iid, object.PutVoid()));
  return object;
}

ComPtr<IUnknown> CreateRemoteComObject(std::u16string_view machineName, REFCLSID clsid) {
  // COSERVERINFO takes a writable, NUL-terminated name, which a string view cannot promise, hence
  // the copy.
  rtl::WideString name(machineName);
  COSERVERINFO server{0, name.data(), nullptr, 0};
  MULTI_QI qi{&IUnknown::Iid, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                  &server, 1, &qi);
  if (FAILED(hr)) {
    // Activation says why in the thread's error information (the name that is no machine's,
    // the service that refused): that reason is the message, else the code's own text.
    ComPtr<IErrorInfo> info;
    Bstr description;
    if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) == S_OK && info &&
        SUCCEEDED(info->GetDescription(description.Put())) && !description.Ansi().empty())
      throw EOleSysError(description.Ansi(), hr);
    OleError(hr);
  }
  // Attach takes over the reference the activation returned, so no further AddRef is due.
  return ComPtr<IUnknown>::Attach(qi.pItf);
}

CLSID ProgIDToClassID(const rtl::AnsiString& progID) {
  CLSID clsid{};
  rtl::WideString w = rtl::AnsiToWide(progID);
  OleCheck(CLSIDFromProgID(w.c_str(), &clsid));
  return clsid;
}

rtl::AnsiString ClassIDToProgID(REFCLSID clsid) {
  LPOLESTR p = nullptr;
  OleCheck(ProgIDFromCLSID(clsid, &p));
  // The text is copied first, because p belongs to the task allocator and is freed on the next
  // line.
  rtl::AnsiString s = rtl::WideToAnsi(p);
  CoTaskMemFree(p);
  return s;
}

}  // namespace com
