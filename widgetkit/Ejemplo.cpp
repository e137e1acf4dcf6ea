// Unit Ejemplo.
#include "widgetkit/Ejemplo.h"

#include "vcl/DesignIntf.h"

namespace Ejemplo {

// Adds nothing to TComponent's behaviour: construction only passes the owner on, and Register
// offers the class to the designer.
KW_IMPLEMENT_CLASS(TEjemplo)
TEjemplo::TEjemplo(classes::TComponent* owner) : TComponent(owner) {}
TEjemplo::~TEjemplo() = default;

void Register() {
  vcl::RegisterComponents("Kestrelworks", {&TEjemplo::ClassInfo()});
}

}  // namespace Ejemplo
