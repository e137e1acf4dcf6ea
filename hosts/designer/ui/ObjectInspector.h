// The object inspector: a list of the designed form's components ("Name: TClass"), then the
// Properties and Events tabs, each a two-column grid of names and values with the property
// editors, and a search field that filters the rows by name. It reads and changes the form
// only through IDesignHost.
#pragma once

#include "DesignHost.h"
#include "vcl/Controls.h"

namespace designer {

class TObjectInspector : public vcl::TCustomControl {
  KW_CLASS(TObjectInspector, vcl::TCustomControl)
  TObjectInspector(classes::TComponent* owner, IDesignHost& host);
  ~TObjectInspector() override;

  // The selection, the root or the form's components changed (select, create, delete, undo,
  // redo, open): rebuild the component list and the rows.
  void SelectionChanged();
  // Property values may have changed outside the inspector (a drag, a resize): re-read the
  // values shown.
  void RefreshValues();
  // F11: puts the keyboard in the search field.
  void FocusSearch();

 private:
  IDesignHost& host_;
};

}  // namespace designer
