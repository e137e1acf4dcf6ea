// The seam between the two halves of the visual designer: the form designer (the main window,
// palette, design surface, selection, undo, files) and the object inspector (the selection's
// properties and events, and their editors). The inspector sees the form only through
// IDesignHost, so that every change it makes is one undo step and marks the form modified.
#pragma once

#include <string>
#include <vector>

#include "classes/Classes.h"

namespace designer {

class IDesignHost {
 public:
  virtual ~IDesignHost() = default;

  // The form, frame or data module being designed; its components are what the inspector
  // lists. Null when no form is open.
  virtual classes::TComponent* Root() const = 0;
  // The selected components in the order they were selected. The root is selected when nothing
  // on it is.
  virtual std::vector<classes::TComponent*> Selection() const = 0;
  // Selects these components on the form, as the inspector's component list does.
  virtual void Select(const std::vector<classes::TComponent*>& components) = 0;

  // Brackets one change that the inspector or a property editor's dialog makes to the selection
  // (a property value, an event's handler name): BeginChange records the form as it was for
  // undo; EndChange(true) keeps the step, marks the form modified and repaints it; EndChange(false)
  // drops the step (the value was refused or the dialog cancelled).
  virtual void BeginChange(const std::string& description) = 0;
  virtual void EndChange(bool changed) = 0;

  // A handler name for an event that is not yet taken in the form's class: the component's name
  // and the event's name without "On" ("Odometro41Click"; "FormCreate" for the root, whatever
  // its name).
  virtual std::string NewHandlerName(classes::TComponent* component, const std::string& eventName) = 0;

  // Gives the keyboard back to the design surface (Escape in the inspector).
  virtual void FocusForm() = 0;
};

}  // namespace designer
