// Unit Ejemplo: TEjemplo, the smallest component, a starting point that adds nothing to
// TComponent.
#pragma once

#include "classes/Classes.h"
#include "widgetkit/WidgetKitApi.h"

namespace Ejemplo {

class WIDGETKIT_API TEjemplo : public classes::TComponent {
  KW_CLASS(TEjemplo, classes::TComponent)
  explicit TEjemplo(classes::TComponent* owner);
  ~TEjemplo() override;
};

WIDGETKIT_API void Register();

}  // namespace Ejemplo
