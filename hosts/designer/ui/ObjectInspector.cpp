// The object inspector (see ObjectInspector.h).
#include "ObjectInspector.h"

namespace designer {

KW_IMPLEMENT_CLASS(TObjectInspector)

TObjectInspector::TObjectInspector(classes::TComponent* owner, IDesignHost& host)
    : vcl::TCustomControl(owner), host_(host) {}

TObjectInspector::~TObjectInspector() = default;

void TObjectInspector::SelectionChanged() { Invalidate(); }

void TObjectInspector::RefreshValues() { Invalidate(); }

void TObjectInspector::FocusSearch() {}

}  // namespace designer
