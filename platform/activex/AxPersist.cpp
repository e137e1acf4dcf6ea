// Persistence of a control object: its state is the component stream text of the wrapped
// control (or active form), kept in a stream as its 32-bit length and its bytes, in a storage's
// "Contents" stream, or in a property bag as one text value per stored property. A state that
// cannot be read whole leaves the control as it was.
#include <cstdint>

#include "activex/AxCtrlsParts.h"
#include "classes/Streaming.h"
#include "com/Bstr.h"

namespace activex {

using detail::Guard;

AnsiString TActiveXControl::SaveState() const {
  classes::TComponent* c = PersistedComponent();
  return c ? classes::WriteComponent(c) : AnsiString();
}

void TActiveXControl::LoadState(const AnsiString& state) {
  classes::TComponent* c = PersistedComponent();
  if (!c || state.empty()) return;
  classes::TDfmObject tree = classes::ParseDfm(state);
  tree.Children.clear();  // the control's own children come from its class, not the container
  // A state that cannot be read whole must not leave the control half loaded: it is read into a
  // scratch control of the same class first, and into the control only when that succeeded.
  if (c == control_) {
    std::unique_ptr<vcl::TWinControl> probe(ControlFactory()->CreateWinControl());
    classes::ReadComponent(probe.get(), tree);
  }
  classes::ReadComponent(c, tree);
  if (control_) control_->Invalidate();
  ViewChanged();
}

AnsiString TActiveXControl::StoredProperties() const {
  classes::TComponent* c = PersistedComponent();
  if (!c) return AnsiString();
  classes::TDfmObject tree = classes::WriteComponentTree(c);
  tree.Children.clear();  // what the children show (the clock's time) is no stored state
  return classes::PrintDfm(tree);
}

void TActiveXControl::MarkClean() {
  cleanState_ = StoredProperties();
}

HRESULT TActiveXControl::LoadFailed(REFIID iid) {
  const HRESULT hr = SafeCallException(std::current_exception(), iid);
  return hr == E_UNEXPECTED ? E_FAIL : hr;
}

// Persistence: the state is the component stream text of the control, in a stream as its
// 32-bit length and its bytes.

HRESULT TActiveXControl::GetClassID(GUID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = Factory()->ClassID();
  return S_OK;
}

// Dirty: a stored property differs from what was last loaded, saved or initialised.
HRESULT TActiveXControl::IsDirty() {
  try {
    return StoredProperties() != cleanState_ ? S_OK : S_FALSE;
  } catch (...) {
    return S_OK;  // a state that cannot even be written is not known to be saved
  }
}

HRESULT TActiveXControl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  uint32_t size = 0;
  ULONG read = 0;
  if (com::FAILED(stream->Read(&size, sizeof size, &read)) || read != sizeof size) return STG_E_READFAULT;
  std::string text;
  try {
    text.resize(size);
  } catch (...) {
    return com::E_OUTOFMEMORY;
  }
  if (size && (com::FAILED(stream->Read(text.data(), size, &read)) || read != size)) return STG_E_READFAULT;
  try {
    LoadState(AnsiString(text));
    MarkClean();
    return S_OK;
  } catch (...) {
    return LoadFailed(IPersistStreamInit::Iid);
  }
}

HRESULT TActiveXControl::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  return Guard([&]() -> HRESULT {
    AnsiString state = SaveState();
    const uint32_t size = static_cast<uint32_t>(state.size());
    ULONG written = 0;
    HRESULT hr = stream->Write(&size, sizeof size, &written);
    if (com::SUCCEEDED(hr) && size) hr = stream->Write(state.data(), size, &written);
    if (com::FAILED(hr)) return hr;
    if (clearDirty) MarkClean();
    return S_OK;
  });
}

HRESULT TActiveXControl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  return Guard([&] { size->QuadPart = SaveState().size() + sizeof(uint32_t); });
}

HRESULT TActiveXControl::InitNew() {
  return Guard([&] { MarkClean(); });
}

HRESULT TActiveXControl::InitNew(IStorage*) {
  return InitNew();
}

HRESULT TActiveXControl::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr =
      storage->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.ReleaseAndGetAddressOf());
  return com::FAILED(hr) ? hr : Load(stream.Get());
}

HRESULT TActiveXControl::Save(IStorage* storage, BOOL) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  HRESULT hr = storage->CreateStream(u"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                     stream.ReleaseAndGetAddressOf());
  return com::FAILED(hr) ? hr : Save(stream.Get(), true);
}

HRESULT TActiveXControl::SaveCompleted(IStorage*) {
  return S_OK;
}
HRESULT TActiveXControl::HandsOffStorage() {
  return S_OK;
}

// A property bag holds one value per stored property: its text in the component stream format.
HRESULT TActiveXControl::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag) return E_POINTER;
  try {
    classes::TComponent* c = PersistedComponent();
    AnsiString text = AnsiString("object ") + "Control" + ": " + c->ClassName() + "\n";
    for (const classes::TPropInfo* p : c->ClassType().Properties()) {
      VARIANT v;
      com::VariantInit(&v);
      rtl::WideString name = rtl::AnsiToWide(p->Name);
      if (com::SUCCEEDED(bag->Read(name.c_str(), &v, nullptr)) && v.vt == com::VT_BSTR)
        text += "  " + p->Name + " = " + com::BstrToAnsi(v.bstrVal) + "\n";
      com::VariantClear(&v);
    }
    LoadState(text + "end\n");
    MarkClean();
    return S_OK;
  } catch (...) {
    return LoadFailed(IPersistPropertyBag::Iid);
  }
}

HRESULT TActiveXControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  return Guard([&] {
    classes::TDfmObject tree = classes::WriteComponentTree(PersistedComponent());
    for (const classes::TDfmProperty& p : tree.Properties) {
      classes::TDfmObject one;
      one.Name = "X";
      one.ClassName = "T";
      one.Properties.push_back(p);
      AnsiString printed = classes::PrintDfm(one);
      // "object X: T\n  Name = value\nend\n": the value's text.
      std::size_t eq = printed.find(" = ");
      std::size_t end = printed.rfind("\nend");
      if (eq == AnsiString::npos || end == AnsiString::npos || end < eq) continue;
      AnsiString value = printed.substr(eq + 3, end - eq - 3);
      VARIANT v;
      com::VariantInit(&v);
      v.vt = com::VT_BSTR;
      v.bstrVal = com::AnsiToBstr(value);
      rtl::WideString name = rtl::AnsiToWide(p.Name);
      HRESULT hr = bag->Write(name.c_str(), &v);
      com::VariantClear(&v);
      com::OleCheck(hr);
    }
    if (clearDirty) MarkClean();
  });
}

}  // namespace activex
