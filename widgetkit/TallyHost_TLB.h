// Unit TallyHost_TLB: the client side of the statistics server. The identities, IEstadistica
// and CoEstadistica are generated from the server's type library; TEstadistica is the component
// that creates or attaches to a statistics object and forwards its five operations.
#pragma once

#include "activex/OleServer.h"
#include "widgetkit/TallyHost_TLB_Intf.h"
#include "widgetkit/WidgetKitApi.h"

namespace TallyHost_TLB {

class WIDGETKIT_API TEstadistica : public activex::TOleServer {
  KW_CLASS(TEstadistica, activex::TOleServer)
  explicit TEstadistica(classes::TComponent* owner);
  ~TEstadistica() override;

  // Obtains a server object through the connection settings, unless one is held already.
  void Connect() override;
  // Holds the given object (null: none) instead of the current one.
  void ConnectTo(IEstadistica* server);
  void Disconnect() override;
  // The held interface, connecting first when there is none. Raises EAssertionFailed when there
  // still is none (the connection settings attach to an interface that was never given).
  com::ComPtr<IEstadistica> GetDefaultInterface();
  com::ComPtr<IEstadistica> DefaultInterface() { return GetDefaultInterface(); }

  // The server's operations; each returns the server's HRESULT unchanged.
  com::HRESULT Inserta(int32_t Dato);
  com::HRESULT Maximo(int32_t* Resultado);
  com::HRESULT Minimo(int32_t* Resultado);
  com::HRESULT Media(int32_t* Resultado);
  com::HRESULT Reinicia();

 protected:
  void InitServerData() override;

 private:
  com::ComPtr<IEstadistica> FDefaultIntf;
};

WIDGETKIT_API void Register();

}  // namespace TallyHost_TLB
