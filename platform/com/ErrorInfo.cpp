// The standard error object and the per-thread error information slot.
#include "com/OleAuto.h"
#include "com/RefObject.h"

namespace com {

namespace {

// Made with the one reference CreateErrorInfo hands out.
class ErrorObject final : public RefObject<ICreateErrorInfo, IErrorInfo> {
 public:
  ErrorObject() : RefObject(1) {}

  HRESULT KW_STDCALL SetGUID(REFIID guid) override {
    guid_ = guid;
    return S_OK;
  }
  HRESULT KW_STDCALL SetSource(LPOLESTR s) override { return Set(source_, s); }
  HRESULT KW_STDCALL SetDescription(LPOLESTR s) override { return Set(description_, s); }
  HRESULT KW_STDCALL SetHelpFile(LPOLESTR s) override { return Set(helpFile_, s); }
  HRESULT KW_STDCALL SetHelpContext(DWORD c) override {
    helpContext_ = c;
    return S_OK;
  }

  HRESULT KW_STDCALL GetGUID(GUID* guid) override {
    if (!guid) return E_INVALIDARG;
    *guid = guid_;
    return S_OK;
  }
  HRESULT KW_STDCALL GetSource(BSTR* s) override { return Get(source_, s); }
  HRESULT KW_STDCALL GetDescription(BSTR* s) override { return Get(description_, s); }
  // No help file is a null string, as EXCEPINFO carries it.
  HRESULT KW_STDCALL GetHelpFile(BSTR* s) override {
    // A null s skips this branch and is refused by Get.
    if (s && helpFile_.empty()) {
      *s = nullptr;
      return S_OK;
    }
    return Get(helpFile_, s);
  }
  HRESULT KW_STDCALL GetHelpContext(DWORD* c) override {
    if (!c) return E_INVALIDARG;
    *c = helpContext_;
    return S_OK;
  }

 private:
  // Private, so that outside code cannot delete the object directly or place it on the stack;
  // clients let go of it through Release.
  ~ErrorObject() = default;
  static HRESULT Set(rtl::WideString& field, LPOLESTR s) {
    // A null string clears the field.
    field = s ? rtl::WideString(s) : rtl::WideString();
    return S_OK;
  }
  // Each call makes a new BSTR, which the caller must free; the field itself is never handed out.
  static HRESULT Get(const rtl::WideString& field, BSTR* out) {
    if (!out) return E_INVALIDARG;
    *out = WideToBstr(field);
    return S_OK;
  }

  GUID guid_ = GUID_NULL;
  rtl::WideString source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The slot owns one reference; it is released when the thread ends.
struct ThreadErrorSlot {
  IErrorInfo* info = nullptr;
  ~ThreadErrorSlot() {
    if (info) info->Release();
  }
};
// One slot per thread, so a failure on one thread cannot be read as another's, and no lock is
// needed.
thread_local ThreadErrorSlot tErrorSlot;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = new (std::nothrow) ErrorObject();
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* info) {
  // The new object gains its reference before the old one loses its own. If both are the same
  // object and the slot holds the last reference, the other order would destroy it while it is
  // being stored.
  if (info) info->AddRef();
  IErrorInfo* old = tErrorSlot.info;
  // The slot is updated before the old object is released, so code run by that Release already
  // sees the new value.
  tErrorSlot.info = info;
  if (old) old->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** out) {
  if (!out) return E_INVALIDARG;
  *out = tErrorSlot.info;
  // The slot's reference moves to the caller, so there is no AddRef. A second call in a row finds
  // the slot empty and returns S_FALSE.
  tErrorSlot.info = nullptr;
  return *out ? S_OK : S_FALSE;
}

}  // namespace com
