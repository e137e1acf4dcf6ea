// TComObject, TTypedComObject and their class factories.
#include "activex/ComObj.h"

#include "com/TypeLib.h"

namespace activex {

using rtl::AnsiString;

// Implements the base of the COM objects and the class factories that make, count and register
// them. A factory joins its server when constructed; CreateInstance then makes an object, ties it
// to the factory, runs its Initialize and hands out the requested interface. An object deletes
// itself when its own reference count reaches zero, while live objects, factory references and
// locks are also counted in the server that the factories share. The typed variants take the class
// name, description and further registry entries from the type library.
AnsiString ThreadingModelName(TThreadingModel model) {
  switch (model) {
    case tmApartment:
      return "Apartment";
    case tmFree:
      return "Free";
    case tmBoth:
      return "Both";
    case tmNeutral:
      return "Neutral";
    default:
      return "";
  }
}

// ---- TComObject ---------------------------------------------------------------------------

TComObject::TComObject() = default;

// Takes back the count that AttachFactory added. An object never attached to a factory was not
// counted, so it leaves the server alone.
TComObject::~TComObject() {
  if (factory_) factory_->ComServer().CountObject(false);
}

// To be called once per object: the destructor lowers the server's count only once, so a second
// call would leave it too high.
void TComObject::AttachFactory(TComObjectFactory* factory) {
  factory_ = factory;
  factory_->ComServer().CountObject(true);
}

// The end of the lookup chain: Implements<> tries its own interfaces first and comes here when
// none matches. The pointer carries no new reference.
void* TComObject::GetInterfaceEntry(REFIID iid) {
  if (iid == com::IUnknown::Iid) return Identity();
  if (iid == com::ISupportErrorInfo::Iid) return static_cast<com::ISupportErrorInfo*>(this);
  return nullptr;
}

// Looks the interface up through the virtual GetInterfaceEntry, so the final class's interfaces
// are found too. Success adds one reference, which the caller must release; failure leaves null in
// *out.
HRESULT TComObject::ObjQueryInterface(REFIID iid, void** out) {
  if (!out) return com::E_POINTER;
  if (com::IsNullRef(&iid)) {
    *out = nullptr;
    return com::E_INVALIDARG;
  }
  *out = GetInterfaceEntry(iid);
  if (!*out) return com::E_NOINTERFACE;
  ObjAddRef();
  return com::S_OK;
}

ULONG TComObject::ObjAddRef() {
  return ++refs_;
}

ULONG TComObject::ObjRelease() {
  ULONG n = --refs_;
  // After the delete refs_ no longer exists, so the result comes from the local n.
  if (n == 0) delete this;
  return n;
}

HRESULT TComObject::InterfaceSupportsErrorInfo(REFIID iid) {
  return GetInterfaceEntry(iid) ? com::S_OK : com::S_FALSE;
}

HRESULT TComObject::SafeCallException(std::exception_ptr error, REFIID iid) {
  HRESULT code = com::E_UNEXPECTED;
  AnsiString message;
  try {
    std::rethrow_exception(error);
  } catch (const com::EOleSysError& e) {
    // A success code in the exception is ignored: with S_OK here the result stays E_UNEXPECTED, so
    // the caller still sees a failure.
    if (com::FAILED(e.ErrorCode())) code = e.ErrorCode();
    message = e.Message();
  } catch (const rtl::Exception& e) {
    message = e.Message();
  } catch (const std::exception& e) {
    message = rtl::Utf8ToAnsi(e.what());
  } catch (...) {
    message = "Unknown exception";
  }
  com::ComPtr<com::ICreateErrorInfo> create;
  // If no error object can be made, the failure code is still returned, only without a
  // description.
  if (com::SUCCEEDED(com::CreateErrorInfo(create.ReleaseAndGetAddressOf()))) {
    rtl::WideString description = rtl::AnsiToWide(message);
    rtl::WideString source = rtl::AnsiToWide(factory_ ? factory_->ProgID() : AnsiString());
    create->SetDescription(description.data());
    create->SetSource(source.data());
    create->SetGUID(iid);
    create->SetHelpContext(0);
    com::SetErrorInfo(0, create.As<com::IErrorInfo>().Get());
  }
  return code;
}

// ---- TTypedComObject ----------------------------------------------------------------------

HRESULT TTypedComObject::GetClassInfo(com::ITypeInfo** info) {
  if (!info) return com::E_POINTER;
  *info = nullptr;
  // The cast gives null both for an object without a factory and for one made by an untyped
  // factory; neither has class information to offer.
  auto* typed = dynamic_cast<TTypedComObjectFactory*>(Factory());
  if (!typed || !typed->ClassInfo()) return com::E_UNEXPECTED;
  *info = typed->ClassInfo();
  (*info)->AddRef();
  return com::S_OK;
}

// ---- TComObjectFactory ----------------------------------------------------------------------

TComObjectFactory::TComObjectFactory(TComServer& server, TComClass comClass, const GUID& classID, AnsiString className,
                                     AnsiString description, TClassInstancing instancing,
                                     TThreadingModel threadingModel)
    : server_(server),
      comClass_(comClass),
      classID_(classID),
      className_(std::move(className)),
      description_(std::move(description)),
      instancing_(instancing),
      threadingModel_(threadingModel) {
  server_.AddFactory(this);
}

TComObjectFactory::~TComObjectFactory() = default;

HRESULT TComObjectFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return com::E_POINTER;
  if (com::IsNullRef(&iid)) {
    *out = nullptr;
    return com::E_INVALIDARG;
  }
  if (iid == com::IUnknown::Iid || iid == com::IClassFactory::Iid) {
    *out = static_cast<com::IClassFactory*>(this);
    AddRef();
    return com::S_OK;
  }
  *out = nullptr;
  return com::E_NOINTERFACE;
}

// The server owns the factory; references only keep the module loaded.
ULONG TComObjectFactory::AddRef() {
  server_.CountFactory(true);
  return ++refs_;
}

// A Release without a reference changes nothing: the counts that DllCanUnloadNow reads stay
// true.
ULONG TComObjectFactory::Release() {
  ULONG n = refs_.load();
  // A failed exchange reloads n, so zero is tested again on each pass. If two threads release the
  // last reference together, one goes from 1 to 0 and the other then reads 0 and leaves the
  // server's count alone.
  do {
    if (n == 0) return 0;
  } while (!refs_.compare_exchange_weak(n, n - 1));
  server_.CountFactory(false);
  return n - 1;
}

// Unlocking a server that holds no lock is refused, so the lock count never goes below zero.
HRESULT TComObjectFactory::LockServer(com::BOOL lock) {
  if (lock) {
    ++locks_;
    server_.CountLock(true);
    return com::S_OK;
  }
  // Locks are tracked per factory: an unlock here is refused when this factory holds none, even if
  // another factory of the server is locked.
  long n = locks_.load();
  do {
    if (n == 0) return com::E_UNEXPECTED;
  } while (!locks_.compare_exchange_weak(n, n - 1));
  server_.CountLock(false);
  return com::S_OK;
}

// The object is returned still holding the one reference taken here, which the caller must drop;
// CreateInstance does so after its query.
TComObject* TComObjectFactory::CreateComObject() {
  TComObject* object = comClass_();
  object->AttachFactory(this);
  // A reference of our own while Initialize runs, so that an AddRef/Release pair inside it
  // cannot free the object.
  object->ObjAddRef();
  try {
    object->Initialize();
  } catch (...) {
    // Drops the only reference, which deletes the half-initialized object and takes it out of the
    // server's count, unless Initialize left further references.
    object->ObjRelease();
    throw;
  }
  return object;
}

HRESULT TComObjectFactory::CreateInstance(com::IUnknown* outer, REFIID iid, void** out) {
  if (!out) return com::E_POINTER;
  *out = nullptr;
  if (com::IsNullRef(&iid)) return com::E_INVALIDARG;
  if (outer) return com::CLASS_E_NOAGGREGATION;
  try {
    TComObject* object = CreateComObject();
    // If Initialize kept no references, the count goes from 1 to 2 on success and back to 1 below.
    // For an unsupported interface it goes from 1 to 0, and the object is destroyed.
    HRESULT hr = object->ObjQueryInterface(iid, out);
    object->ObjRelease();  // the object now lives by the reference given out, if any
    return hr;
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  } catch (...) {
    return com::E_UNEXPECTED;
  }
}

// With server name "Demo" and class name "Cuenta" this gives "Demo.Cuenta".
AnsiString TComObjectFactory::ProgID() const {
  return className_.empty() ? AnsiString() : server_.ServerName() + "." + className_;
}

AnsiString TComObjectFactory::ClassKey() const {
  return "CLSID\\" + com::GUIDToString(classID_);
}

void TComObjectFactory::UpdateRegistry(com::RegistryTree& tree, bool doRegister) {
  // The registry holds UTF-8; names and descriptions are system text.
  const AnsiString key = ClassKey();
  const std::string progID = rtl::AnsiToUtf8(ProgID());
  const std::string description = rtl::AnsiToUtf8(description_);
  if (!doRegister) {
    if (!progID.empty()) tree.Delete(progID);
    tree.Delete(key);
    return;
  }
  tree.SetValue(key, "", description);
  // The path as it is: Linux paths have no short form, blanks and all.
  tree.SetValue(key + "\\InprocServer32", "", server_.ServerPath());
  // tmSingle has an empty name, so no ThreadingModel value is written; COM takes a missing value
  // to mean the single-threaded model.
  if (AnsiString model = ThreadingModelName(threadingModel_); !model.empty())
    tree.SetValue(key + "\\InprocServer32", "ThreadingModel", model);
  if (!progID.empty()) {
    tree.SetValue(key + "\\ProgID", "", progID);
    tree.SetValue(progID, "", description);
    tree.SetValue(progID + "\\Clsid", "", com::GUIDToString(classID_));
  }
}

// ---- TTypedComObjectFactory -------------------------------------------------------------

TTypedComObjectFactory::TTypedComObjectFactory(TComServer& server, TComClass comClass, const GUID& classID,
                                               TClassInstancing instancing, TThreadingModel threadingModel)
    : TComObjectFactory(server, comClass, classID, "", "", instancing, threadingModel) {
  com::ITypeLib* lib = server.TypeLib();
  if (!lib || com::FAILED(lib->GetTypeInfoOfGuid(classID, classInfo_.ReleaseAndGetAddressOf())))
    throw com::EOleError("The type library of " + server.ServerFileName() + " has no class " +
                         com::GUIDToString(classID));
  com::Bstr name, doc;
  classInfo_->GetDocumentation(com::MEMBERID_NIL, name.Put(), doc.Put(), nullptr, nullptr);
  // The base constructor was given empty strings, so ProgID() is empty until the name is set here.
  SetClassName(name.Ansi());
  SetDescription(doc.Ansi());
}

TTypedComObjectFactory::~TTypedComObjectFactory() = default;

void TTypedComObjectFactory::UpdateRegistry(com::RegistryTree& tree, bool doRegister) {
  TComObjectFactory::UpdateRegistry(tree, doRegister);
  // Removal needs nothing from the type library, since the base call has already deleted the class
  // key.
  if (!doRegister) return;
  com::TLIBATTR* attr = nullptr;
  com::ComPtr<com::ITypeLib> lib;
  com::UINT index = 0;
  // The order matters: lib is set by the first call and used by the second, which is skipped if
  // the first fails.
  if (com::FAILED(classInfo_->GetContainingTypeLib(lib.ReleaseAndGetAddressOf(), &index)) ||
      com::FAILED(lib->GetLibAttr(&attr)))
    throw com::EOleError("Cannot read the type library of " + ClassName());
  // Major 1 and minor 0 are stored as "1.0".
  tree.SetValue(ClassKey() + "\\Version", "",
                rtl::IntToStr(attr->wMajorVerNum) + "." + rtl::IntToStr(attr->wMinorVerNum));
  tree.SetValue(ClassKey() + "\\TypeLib", "", com::GUIDToString(attr->guid));
  // The attributes belong to the library and must go back to it, after their last use above.
  lib->ReleaseTLibAttr(attr);
}

}  // namespace activex
