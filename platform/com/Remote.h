// Remote objects: what crosses between a client's proxy and the surrogate that holds the real
// object, and the small interface behind which the network transport sits.
//
// A call crosses as the member's function-table slot and one value per declared parameter, in
// declaration order; the reply carries the member's HRESULT, one value per parameter again (the
// final value of each [out] or [in, out] one, empty for the others) and, when the member failed
// and left error information, that information. The proxy (RemoteProxy.cpp) builds these from a
// native call through a function table made from the interface's type information; the stub
// (RemoteStub.cpp) turns them back into a native call of the real object.
//
// The transport is loaded on first use from libkwcomrpc.so (its entry point KwComRpcConnect), so
// nothing of the RPC library is linked into programs that never go remote.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "com/OleAuto.h"

namespace com::remote {

class RemoteRef;

// One automation value: the integer kinds (and VT_BOOL, VT_ERROR, VT_CY as its 64-bit image)
// in Int, VT_R4/VT_R8/VT_DATE in Real, VT_BSTR in Text (UTF-16, its length kept). An interface
// pointer (VT_UNKNOWN, VT_DISPATCH) that is not null is either an object of this process
// (Object, its identity; the transport hands it out as a reference of its own) or a reference
// to one elsewhere (Ref), passed as interface ObjectIid. ObjectClass is the class whose type
// library describes the interfaces of an object handed out; it never crosses the wire.
struct WireValue {
  VARTYPE Vt = VT_EMPTY;
  int64_t Int = 0;
  double Real = 0;
  std::u16string Text;
  ComPtr<IUnknown> Object;
  std::shared_ptr<RemoteRef> Ref;
  IID ObjectIid = GUID_NULL;
  CLSID ObjectClass = GUID_NULL;
};

struct WireError {
  std::u16string Source, Description, HelpFile;
  DWORD HelpContext = 0;
  GUID Iid = GUID_NULL;
};

struct CallReply {
  HRESULT Hr = S_OK;
  std::vector<WireValue> Outs;
  std::optional<WireError> Error;
};

// A reference to one object on another machine. Calls block the calling thread until the reply
// comes (meanwhile it runs the calls that other machines make on this process's objects); a
// transport failure is a reply with RPC_E_DISCONNECTED or RPC_E_TIMEOUT and no values. The
// transport gives one RemoteRef per remote object while it is held. Destroying the reference
// releases the remote object.
class RemoteRef {
 public:
  virtual ~RemoteRef() = default;
  // A call waits first for the calls sent before it (Send); when one of them failed, that
  // failure is its reply, and it is not made.
  virtual CallReply Call(REFIID iid, uint16_t slot, const std::vector<WireValue>& args) = 0;
  // Sends a call whose caller takes nothing back but its HRESULT, without waiting for it: the
  // first such call that fails is the reply of the next Call, or of a Send made after that failure
  // came back, neither of which is then made. Returns the reply when it is such a failure.
  virtual std::optional<CallReply> Send(REFIID iid, uint16_t slot, const std::vector<WireValue>& args) = 0;
  // S_OK when the remote object answers `iid` with an interface that can be marshalled.
  virtual HRESULT QueryInterface(REFIID iid) = 0;
};

// The client's TLS files (PEM): its certificate and key, and the CA that signs the service's.
struct ClientTls {
  std::string Ca, Cert, Key;
};

// Asks the activation service at host:port for an object of `clsid`, answering `iid`. On
// failure returns the HRESULT (E_ACCESSDENIED when the service refuses, RPC_S_SERVER_UNAVAILABLE_HR
// when it cannot be reached) and a reason in `why`.
using ConnectProc = HRESULT (*)(const std::string& host, uint16_t port, const ClientTls& tls, REFCLSID clsid,
                                REFIID iid, std::shared_ptr<RemoteRef>* out, std::string* why);

inline constexpr uint16_t kDefaultPort = 4135;
inline constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);
inline constexpr HRESULT RPC_E_TIMEOUT = static_cast<HRESULT>(0x8001011Fu);
inline constexpr HRESULT RPC_E_SERVERFAULT = static_cast<HRESULT>(0x80010105u);

// The registered library of `libid` ("{…}") and `version` ("M.m" in hexadecimal, 1.0 when
// absent); TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadRegisteredTypeLib(const rtl::AnsiString& libid, const std::optional<rtl::AnsiString>& version,
                              ITypeLib** out);

// The registered type library of the class `clsid` (CLSID\{clsid}\TypeLib and Version);
// TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadClassTypeLib(REFCLSID clsid, ITypeLib** out);

// The type information that marshals `iid` for objects of `clsid`: the interface's registered
// library (Interface\{iid}\TypeLib), else the library of the class (CLSID\{clsid}\TypeLib). The
// interface must derive from IUnknown or IDispatch and take only automation types. E_NOINTERFACE
// with error information saying why when there is none or it cannot be marshalled.
HRESULT FindMarshalTypeInfo(REFCLSID clsid, REFIID iid, ITypeInfo** out);

// A proxy for `ref` answering `iid` (and IUnknown, and IDispatch when the interface is dual),
// its function table built from `info`. Holds `ref` until its last Release.
HRESULT CreateProxy(std::shared_ptr<RemoteRef> ref, REFCLSID clsid, REFIID iid, ITypeInfo* info, void** out);

// Whether `iid` is marshalled by late binding alone: IDispatch itself, or a dispinterface that
// the type library of `clsid` describes (an event interface).
bool IsLateBoundInterface(REFCLSID clsid, REFIID iid);

// The interface `iid` of the object that `w` carries (one reference, or null for a null
// pointer): this process's own object, or the one proxy of the remote object, whose further
// interfaces are described by the type library of `clsid`. E_NOINTERFACE with error information
// when the interface has no type information that could marshal it.
HRESULT UnmarshalObject(const WireValue& w, REFCLSID clsid, REFIID iid, void** out);

// Whether `iid` is one of the connection-point interfaces (the container and the point),
// which the marshaller knows by itself; InvokeHandMarshalled is their server's half.
bool IsHandMarshalled(REFIID iid);
CallReply InvokeHandMarshalled(IUnknown* instance, REFIID iid, uint16_t slot, const std::vector<WireValue>& args,
                               REFCLSID clsid);

// The server's half of IDispatch alone (IsLateBoundInterface): GetIDsOfNames and Invoke.
CallReply InvokeDispatch(IDispatch* instance, uint16_t slot, const std::vector<WireValue>& args, REFCLSID clsid);

// The server's half of one interface: runs the calls that came from a proxy on the object's
// interface that the type information describes. A slot the interface does not have, or a
// wrong number of values, give E_INVALIDARG; a member whose parameters are not carried, E_NOTIMPL.
class InterfaceStub {
 public:
  // `clsid`'s type library describes the interfaces of objects that calls pass in.
  InterfaceStub(ITypeInfo* info, REFCLSID clsid);
  ~InterfaceStub();
  InterfaceStub(const InterfaceStub&) = delete;
  InterfaceStub& operator=(const InterfaceStub&) = delete;
  CallReply Invoke(void* instance, uint16_t slot, const std::vector<WireValue>& args) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Activation on the named machine ("host" or "host:port"), through the transport; the client's
// TLS files come from KW_COM_CLIENT_CERT, KW_COM_CLIENT_KEY and KW_COM_CLIENT_CA.
HRESULT CreateRemoteInstance(std::u16string_view machine, REFCLSID clsid, REFIID iid, void** out);

}  // namespace com::remote
