// Unit TallyHost_TLB.
#include "widgetkit/TallyHost_TLB.h"

#include "vcl/DesignIntf.h"

namespace TallyHost_TLB {

namespace {
// Holds a COM statistics object for a component and obtains it on demand: the five operations go
// through GetDefaultInterface, which connects when nothing is held and raises if that yields no
// interface. Connect, ConnectTo and Disconnect share FDefaultIntf, so an operation called after
// Disconnect connects again.
const activex::TServerData kCoEstadisticaServerData = {
    CLASS_Estadistica, IID_IEstadistica, com::GUID{}, nullptr, 500, 0,
};
}  // namespace

KW_IMPLEMENT_CLASS(TEstadistica)

TEstadistica::TEstadistica(classes::TComponent* owner) : TOleServer(owner) {}
TEstadistica::~TEstadistica() = default;

void TEstadistica::InitServerData() {
  SetServerData(&kCoEstadisticaServerData);
}

void TEstadistica::Connect() {
  if (FDefaultIntf) return;
  // When GetServer yields nothing, the field stays null and Connect returns quietly;
  // GetDefaultInterface is where that becomes an error.
  com::ComPtr<com::IUnknown> punk = GetServer();
  if (punk) FDefaultIntf = com::CastInterface<IEstadistica>(punk);
}

void TEstadistica::ConnectTo(IEstadistica* server) {
  Disconnect();
  FDefaultIntf = com::ComPtr<IEstadistica>(server);
}

void TEstadistica::Disconnect() {
  FDefaultIntf.Reset();
}

com::ComPtr<IEstadistica> TEstadistica::GetDefaultInterface() {
  if (!FDefaultIntf) Connect();
  // Tested again because Connect can return with nothing held. The forwarding methods dereference
  // the result unchecked and rely on this raise.
  if (!FDefaultIntf)
    rtl::AssertFailed(
        "DefaultInterface is NULL. Component is not connected to Server. You must call 'Connect' or 'ConnectTo' "
        "before this operation",
        "TallyHost_TLB", 214);
  return FDefaultIntf;
}

com::HRESULT TEstadistica::Inserta(int32_t Dato) {
  return GetDefaultInterface()->Inserta(Dato);
}
com::HRESULT TEstadistica::Maximo(int32_t* Resultado) {
  return GetDefaultInterface()->Maximo(Resultado);
}
com::HRESULT TEstadistica::Minimo(int32_t* Resultado) {
  return GetDefaultInterface()->Minimo(Resultado);
}
com::HRESULT TEstadistica::Media(int32_t* Resultado) {
  return GetDefaultInterface()->Media(Resultado);
}
com::HRESULT TEstadistica::Reinicia() {
  return GetDefaultInterface()->Reinicia();
}

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TEstadistica::ClassInfo()});
}

}  // namespace TallyHost_TLB
