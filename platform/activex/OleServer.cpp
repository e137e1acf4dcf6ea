// TOleServer.
#include "activex/OleServer.h"

namespace activex {

KW_IMPLEMENT_CLASS(TOleServer)

void TOleServer::Publish(classes::Published<TOleServer>& p) {
  // The defaults given here match the initial values of the fields in the class; change both
  // together.
  p.Property("AutoConnect", &TOleServer::AutoConnect, &TOleServer::SetAutoConnect).Default(false);
  p.Property("ConnectKind", &TOleServer::ConnectKind, &TOleServer::SetConnectKind).Default(ckRunningOrNew);
  p.Property("RemoteMachineName", &TOleServer::RemoteMachineName, &TOleServer::SetRemoteMachineName);
}

TOleServer::TOleServer(classes::TComponent* owner) : TComponent(owner) {}
TOleServer::~TOleServer() = default;

void TOleServer::Loaded() {
  TComponent::Loaded();
  // Runs after the base Loaded, when the form's settings have been read, so Connect sees the final
  // ConnectKind and machine name.
  if (autoConnect_ && !ComponentState().Contains(classes::csDesigning)) Connect();
}

// Filled on first use, because a constructor of this class could not call the wrapper's
// InitServerData. Only the pointer is kept, so the record must outlive the component.
const TServerData& TOleServer::ServerData() {
  if (!serverData_) InitServerData();
  if (!serverData_) throw rtl::EInvalidOperation(rtl::Format("%s has no server data", rtl::AnsiString(ClassName())));
  return *serverData_;
}

com::ComPtr<com::IUnknown> TOleServer::GetServer() {
  // Fetched before the switch, so even ckAttachToInterface needs a record and throws without one.
  const TServerData& data = ServerData();
  switch (connectKind_) {
    case ckRunningOrNew:
    case ckNewInstance:
      return com::CreateComObject(data.ClassID);
    case ckRunningInstance:
      throw com::EOleSysError(com::SysErrorMessage(MK_E_UNAVAILABLE), MK_E_UNAVAILABLE);
    case ckRemote:
      return com::CreateRemoteComObject(rtl::AnsiToWide(remoteMachineName_), data.ClassID);
    case ckAttachToInterface:
      return {};
  }
  return {};
}

}  // namespace activex
