// TOleServer: the base of components that wrap a COM server for forms. A wrapper describes its
// server in a TServerData record (InitServerData) and connects through GetServer, which follows
// the component's connection settings: connect automatically when the form is loaded, which
// instance to use (ConnectKind), and on which machine (RemoteMachineName).
//
// There is no table of running objects on this system: ckRunningOrNew always creates a new
// instance, and ckRunningInstance fails with MK_E_UNAVAILABLE.
#pragma once

#include "classes/Classes.h"
#include "com/ComClient.h"

namespace activex {

enum TConnectKind { ckRunningOrNew, ckNewInstance, ckRunningInstance, ckRemote, ckAttachToInterface };
KW_ENUM_TYPE(TConnectKind, "ckRunningOrNew", "ckNewInstance", "ckRunningInstance", "ckRemote", "ckAttachToInterface")

// What a wrapper tells its base about the server it wraps.
struct TServerData {
  com::GUID ClassID;
  com::GUID IntfIID;
  com::GUID EventIID;  // the null GUID for a server without events
  const void* LicenseKey;
  int32_t Version;
  int32_t InstanceCount;
};

inline constexpr com::HRESULT MK_E_UNAVAILABLE = static_cast<com::HRESULT>(0x800401E3u);

class TOleServer : public classes::TComponent {
  KW_CLASS(TOleServer, classes::TComponent)
  explicit TOleServer(classes::TComponent* owner);
  ~TOleServer() override;

  // Connect when the form holding the component is loaded (not in the designer).
  bool AutoConnect() const { return autoConnect_; }
  void SetAutoConnect(bool v) { autoConnect_ = v; }
  TConnectKind ConnectKind() const { return connectKind_; }
  void SetConnectKind(TConnectKind k) { connectKind_ = k; }
  // The machine for ckRemote; the local machine under any of its names activates in process.
  const rtl::AnsiString& RemoteMachineName() const { return remoteMachineName_; }
  void SetRemoteMachineName(const rtl::AnsiString& name) { remoteMachineName_ = name; }

  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  void Loaded() override;

  static void Publish(classes::Published<TOleServer>& p);

 protected:
  // Points ServerData() at the wrapper's record; called once, on first need.
  virtual void InitServerData() = 0;
  const TServerData& ServerData();
  void SetServerData(const TServerData* data) { serverData_ = data; }
  // The server's IUnknown as the connection settings say: a new object (ckRunningOrNew,
  // ckNewInstance), one on RemoteMachineName (ckRemote), or none (ckAttachToInterface, the
  // wrapper being given its interface by ConnectTo). Raises EOleSysError when the object cannot
  // be created.
  com::ComPtr<com::IUnknown> GetServer();

 private:
  const TServerData* serverData_ = nullptr;
  bool autoConnect_ = false;
  TConnectKind connectKind_ = ckRunningOrNew;
  rtl::AnsiString remoteMachineName_;
};

}  // namespace activex
