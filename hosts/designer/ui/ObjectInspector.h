// The object inspector: a list of the designed form's components ("Name: TClass"), then the
// Properties and Events tabs, each a two-column grid of names and values with the property
// editors, and a search field that filters the rows by name. It reads and changes the form
// only through IDesignHost.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DesignHost.h"
#include "vcl/Controls.h"

namespace vcl {
class TComboBox;
class TTabControl;
class TPropertyEditor;
}  // namespace vcl

namespace designer {

class TInspectorGrid;
class TInspectorSearch;

// One line of the grid: a property of the selection, a member of a set, a property of a
// sub-object (Font.Size) or an item of a collection.
struct TInspectorRow {
  rtl::AnsiString Name;
  std::string Path;  // upper-case dotted path, what the expanded state is kept by
  int Depth = 0;
  std::shared_ptr<vcl::TPropertyEditor> Editor;  // null for a collection item's heading
  int Member = -1;                               // a set member's ordinal (Editor is the set's)
  classes::TPersistent* Item = nullptr;          // a collection item's heading
  bool Expandable = false;
};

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

  // The rows shown, as the input script's `dump` lists them: "name = value" and the row's
  // rectangle in the inspector's client coordinates.
  struct TShownRow {
    rtl::AnsiString Text;
    vcl::TRect Rect;
  };
  std::vector<TShownRow> ShownRows() const;
  // The tab shown: 0 Properties, 1 Events.
  int ActivePage() const;
  void SetActivePage(int page);

 private:
  friend class TInspectorGrid;
  friend class TInspectorSearch;
  // Rebuilds the rows from the selection, keeping what is expanded and the row selected.
  void RebuildRows();
  void AppendRows(std::vector<std::shared_ptr<vcl::TPropertyEditor>> editors, const std::string& parentPath, int depth);
  void AppendChildren(const TInspectorRow& row);
  void AppendObjectRows(const std::vector<classes::TPersistent*>& objects, const std::string& path, int depth);
  bool Matches(const TInspectorRow& row) const;
  // The row the search's Enter goes to: the one named as typed, else the first.
  int FirstMatch() const;
  // The text a row shows as its value.
  rtl::AnsiString ValueOf(const TInspectorRow& row) const;
  // The names a row's drop-down offers (none: no drop-down).
  std::vector<rtl::AnsiString> ValuesOf(const TInspectorRow& row) const;
  bool IsDialogRow(const TInspectorRow& row) const;
  bool IsReadOnly(const TInspectorRow& row) const;
  // Sets a row's value from text as one change of the form; false (with the class library's
  // message shown, the old value kept) when the value is refused.
  bool Commit(const TInspectorRow& row, const rtl::AnsiString& text);
  // Runs `apply` between BeginChange and EndChange(changed()); a failure is shown with the
  // class library's message (false), the step kept only when `changed` says so.
  bool AsOneChange(const std::string& description, const std::function<void()>& apply,
                   const std::function<bool()>& changed);
  // Runs a row's dialog editor as one change; false when the row has none.
  bool RunDialog(const TInspectorRow& row);
  // Double-click on a value: the next value of a list, a new handler for an empty event.
  void CycleOrCreate(const TInspectorRow& row);
  void ToggleExpanded(int index);
  void ComponentChosen(classes::TObject*);
  void TabChanged(classes::TObject*);
  void SearchChanged(classes::TObject*);

  IDesignHost& host_;
  vcl::TComboBox* components_ = nullptr;
  vcl::TTabControl* tabs_ = nullptr;
  TInspectorSearch* search_ = nullptr;
  TInspectorGrid* grid_ = nullptr;
  std::vector<classes::TComponent*> listed_;  // the component list's entries
  std::vector<TInspectorRow> rows_;
  std::set<std::string> expanded_;
  bool syncing_ = false;
};

}  // namespace designer
