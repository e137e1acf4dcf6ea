// The form designer (see FormDesigner.h).
#include "FormDesigner.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "ComponentIcons.h"
#include "vcl/DesignIntf.h"
#include "win/Clipboard.h"
#include "win/MessageQueue.h"
#include "win/Window.h"

namespace designer {

using classes::TComponent;
using rtl::AnsiString;
using vcl::TControl;
using vcl::TPoint;
using vcl::TRect;
using vcl::TWinControl;

namespace {

// Edits a live tree of components, root_, shown in surface_: the root itself when it is a form,
// otherwise the plain window host_. The surface's messages enter at IsDesignMsg, which turns them
// into surface coordinates and hands them to the mouse and key methods. A change records the form
// as text beforehand and becomes an undo step afterwards. Undo, redo and paste rebuild the tree
// from text, so component pointers held across them are invalid and the selection is carried over
// by name.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw rtl::Exception(rtl::Utf8ToAnsi("Cannot open file " + path));
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Contains(const std::vector<TComponent*>& list, const TComponent* c) {
  return std::find(list.begin(), list.end(), c) != list.end();
}

// Null gives false. The TWinControl test matters beyond the style: callers cast the control to
// TWinControl on the strength of this answer.
bool AcceptsControls(const TControl* c) {
  return c && dynamic_cast<const TWinControl*>(c) && c->ControlStyle().Contains(vcl::csAcceptsControls);
}

// Whether `c` is `ancestor` or lies inside it.
bool Within(const TControl* c, const TControl* ancestor) {
  // A null start gives false, so a control without a parent counts as inside nothing.
  for (; c; c = c->Parent())
    if (c == ancestor) return true;
  return false;
}

// The objects of a tree by name, at any depth.
void CollectNames(const classes::TDfmObject& o, std::set<std::string>& names) {
  // Stored in capitals, because component names are compared without regard to case.
  if (!o.Name.empty()) names.insert(rtl::UpperCase(o.Name));
  for (const classes::TDfmObject& c : o.Children) CollectNames(c, names);
}

// Searches depth first and returns a pointer into the tree itself, which lasts only until the
// Children list holding that node is changed.
classes::TDfmObject* FindNode(classes::TDfmObject& o, const AnsiString& name) {
  if (rtl::SameText(o.Name, name)) return &o;
  for (classes::TDfmObject& c : o.Children)
    if (classes::TDfmObject* found = FindNode(c, name)) return found;
  return nullptr;
}

// The integer value of a property of a tree node, if it has one.
std::optional<int64_t> IntProperty(const classes::TDfmObject& o, const char* name) {
  for (const classes::TDfmProperty& p : o.Properties)
    if (rtl::SameText(p.Name, name) && p.Value.kind == classes::TDfmValue::vaInteger) return p.Value.IntValue;
  return std::nullopt;
}
// Changes a property that is already there and holds an integer; it never adds one, so a node
// without the property stays as it is.
void SetIntProperty(classes::TDfmObject& o, const char* name, int64_t v) {
  for (classes::TDfmProperty& p : o.Properties)
    if (rtl::SameText(p.Name, name) && p.Value.kind == classes::TDfmValue::vaInteger) {
      p.Value.IntValue = v;
      return;
    }
}

// Splits clipboard text into its top-level objects ("object … end" at the line's start).
std::vector<std::string> SplitObjects(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line, current;
  int depth = 0;
  // Gives the first word of a line in small letters. The carriage return counts as an end of the
  // word, so "end" is recognised in text with CRLF line ends too.
  auto word = [](const std::string& l) {
    std::size_t b = l.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    std::size_t e = l.find_first_of(" \t\r", b);
    return rtl::LowerCase(l.substr(b, e == std::string::npos ? std::string::npos : e - b));
  };
  while (std::getline(in, line)) {
    std::string w = word(line);
    // Blank lines between objects are dropped; inside an object they are kept.
    if (depth == 0 && w.empty()) continue;
    current += line + "\n";
    if (w == "object" || w == "inherited" || w == "inline") ++depth;
    // Collections and their items end with "end" too; they open with "item".
    if (w == "item") ++depth;
    // The last item of a collection closes with "end>". A button inside a panel takes the depth 1,
    // 2, 1, 0, and the panel is cut off as one piece at 0.
    if (w == "end" || w == "end>") --depth;
    // A line outside an object also ends up here and becomes a piece of its own, which the parser
    // then has to judge. The reset keeps a stray "end" from leaving the depth at -1 for the
    // objects after it.
    if (depth <= 0 && !current.empty()) {
      out.push_back(current);
      current.clear();
      depth = 0;
    }
  }
  // Text that stops in the middle of an object is still handed on, so the parser sees it instead
  // of it vanishing silently.
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace

int TFormDesigner::Snap(int v, bool free) {
  if (free) return v;
  // Integer division rounds toward zero, so negative values are shifted first to round down. With
  // a grid of 8, 11 gives 8 and 12 gives 16; -3 is first taken down to -8 and, being 5 above it,
  // goes up to 0, while -5 stays at -8.
  int down = (v >= 0 ? v : v - (kGrid - 1)) / kGrid * kGrid;
  return v - down >= kGrid / 2 ? down + kGrid : down;
}

TFormDesigner::TFormDesigner() = default;

TFormDesigner::~TFormDesigner() {
  // The surface may be the root or the host, both freed below; it must stop calling this object
  // before it goes.
  if (surface_) surface_->SetDesigner(nullptr);
  host_.reset();
  root_.reset();
}

// ---- the form ----------------------------------------------------------------------------------

void TFormDesigner::Later(std::function<void()> work) {
  // Without a Defer hook the work runs at once, inside the caller's own message.
  if (Defer)
    Defer(std::move(work));
  else
    work();
}

void TFormDesigner::Adopt(std::unique_ptr<TComponent> root) {
  // Asked before the old window goes, so that a rebuild by undo or paste can give the keyboard
  // back to the new one.
  bool wasActive = surface_ && surface_->HandleAllocated() && win::GetActiveWindow() == surface_->Handle();
  // The selection and any drag point at components of the old root, which is freed a few lines
  // below.
  selection_.clear();
  drag_ = DragKind::None;
  if (surface_) surface_->SetDesigner(nullptr);
  host_.reset();
  root_ = std::move(root);
  // A form serves as its own design surface; anything else leaves surface_ null here and gets a
  // host.
  surface_ = dynamic_cast<vcl::TCustomForm*>(root_.get());
  if (!surface_) {
    // A data module or a frame: a plain window of the module's size to show it in.
    host_ = std::make_unique<vcl::TForm>(nullptr);
    host_->SetDesigning(true);
    host_->SetCaption(root_->Name());
    int left = root_->DesignLeft(), top = root_->DesignTop();
    if (auto* control = dynamic_cast<TControl*>(root_.get())) {
      // The host is at least 160 by 120 inside this sum, with 30 added to the height: a frame of
      // 100 by 50 gets a window of 160 by 150.
      host_->SetBounds(left, top, std::max(control->Width(), 160), std::max(control->Height(), 120) + 30);
      control->SetLeft(0);
      control->SetTop(0);
      control->SetParent(host_.get());
    } else {
      // A module with no stored position has 0 here and opens at 520, 40 instead.
      host_->SetBounds(left ? left : 520, top ? top : 40, 320, 240);
    }
    surface_ = host_.get();
  }
  // Connected before the window is shown, so its first paint and first messages already go through
  // the designer.
  surface_->SetDesigner(this);
  ShowSurface();
  if (wasActive) FocusForm();
  // Called last, when root, surface and selection agree, because the listeners read them back from
  // here.
  if (OnSelectionChanged) OnSelectionChanged();
  if (OnStateChanged) OnStateChanged();
}

void TFormDesigner::ShowSurface() {
  win::HWND h = surface_->Handle();
  // SW_SHOWNA shows the window without activating it, so opening or rebuilding a form does not
  // pull the keyboard away from the main window.
  win::ShowWindow(h, win::SW_SHOWNA);
  win::UpdateWindow(h);
}

void TFormDesigner::HideSurface() {
  // Asking for the handle only after this test avoids creating a window just to hide it.
  if (!surface_ || !surface_->HandleAllocated()) return;
  drag_ = DragKind::None;
  win::ShowWindow(surface_->Handle(), win::SW_HIDE);
}

void TFormDesigner::ReadTree(const classes::TDfmObject& tree, const std::string& file) {
  classes::TReadOptions options;
  if (ReadOptionsFor) {
    options = ReadOptionsFor(tree, file);
  } else {
    // Classes that are not registered load as the unknown-component, unknown-control or plain
    // frame class, so a form using them can still be opened.
    options.Designing = true;
    options.DesignRootClass = &vcl::DesignRootClassFor(tree.ClassName);
    options.UnknownComponentClass = &classes::TUnknownComponent::ClassInfo();
    options.UnknownControlClass = &vcl::TUnknownControl::ClassInfo();
    options.UnknownFrameClass = &vcl::TFrame::ClassInfo();
  }
  // The new tree is loaded completely before Adopt is entered, so a load that throws leaves the
  // current form, its selection and its window as they were.
  Adopt(classes::LoadComponent(tree, options));
}

void TFormDesigner::NewForm() {
  vcl::RegisterStandardClasses();
  auto form = std::make_unique<vcl::TForm>(nullptr);
  form->SetDesigning(true);
  form->SetName("Form1");
  form->SetDesignClassName("TForm1");
  form->SetCaption("Form1");
  form->SetBounds(520, 40, 656, 518);
  // Set after the bounds, so the client area is 640 by 480 whatever the window's borders and
  // caption take up.
  form->SetClientWidth(640);
  form->SetClientHeight(480);
  Adopt(std::move(form));
  // Follows Adopt, because the undo steps cleared here belong to the form that was just replaced.
  Fresh("", false);
}

void TFormDesigner::NewDataModule() {
  auto module = std::make_unique<classes::TDataModule>(nullptr);
  module->SetDesigning(true);
  module->SetName("DataModule1");
  module->SetDesignClassName("TDataModule1");
  module->SetDesignPosition(520, 40);
  Adopt(std::move(module));
  Fresh("", false);
}

void TFormDesigner::Open(const std::string& path) {
  std::string bytes = ReadBytes(path);
  classes::TDfmObject tree;
  try {
    // Parsing and loading both come before Fresh. A file that fails in either leaves the open form
    // with its file name and undo history, and the error is rethrown with the path in its message.
    tree = classes::ParseDfm(bytes);
  } catch (const classes::EFormFileError& e) {
    throw rtl::Exception(e.Where(rtl::Utf8ToAnsi(path)));
  }
  try {
    ReadTree(tree, path);
  } catch (const classes::EFormFileError& e) {
    throw rtl::Exception(e.Where(rtl::Utf8ToAnsi(path)));
  }
  // The format found is remembered, so saving writes a binary file back as binary and a text file
  // as text.
  Fresh(path, classes::IsBinaryDfm(bytes));
}

void TFormDesigner::Fresh(const std::string& path, bool binary) {
  fileName_ = path;
  binary_ = binary;
  modified_ = false;
  // The old steps hold another form's text; undoing into them would bring that form back under the
  // new file name.
  undo_.clear();
  redo_.clear();
  if (OnStateChanged) OnStateChanged();
}

AnsiString TFormDesigner::FormText() const {
  return root_ ? classes::WriteComponent(root_.get()) : AnsiString();
}

void TFormDesigner::SaveAs(const std::string& path) {
  if (path.empty()) throw rtl::Exception("The form has no file name yet");
  AnsiString text = FormText();
  // The form is always written as text first; for a binary file that text is parsed again and
  // printed in binary form.
  std::string bytes = binary_ ? classes::PrintBinaryDfm(classes::ParseDfm(text)) : std::string(text);
  // Written beside and renamed over it, so a failed write leaves the old file whole.
  std::string temporary = path + ".saving";
  {
    // The inner block closes the stream before the rename. The flush is tested as well, because a
    // full disk may show itself only when the buffered bytes are written out.
    std::ofstream out(temporary, std::ios::binary);
    if (!(out << bytes) || !out.flush()) {
      std::remove(temporary.c_str());
      throw rtl::Exception(rtl::Utf8ToAnsi("Cannot write file " + path));
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw rtl::Exception(rtl::Utf8ToAnsi("Cannot write file " + path));
  }
  // Reached only after a successful rename, so a failed save keeps the old name and the modified
  // mark. The undo history stays, and steps can be undone past a save.
  fileName_ = path;
  modified_ = false;
  if (OnStateChanged) OnStateChanged();
}

// ---- undo ----------------------------------------------------------------------------------------

TFormDesigner::Snapshot TFormDesigner::Take() const {
  // The whole form is kept as text and the selection as names, since pointers would not survive
  // the rebuild in Restore.
  Snapshot s;
  s.text = FormText();
  for (TComponent* c : selection_) s.selection.push_back(c->Name());
  return s;
}

void TFormDesigner::Restore(const Snapshot& s) {
  // Frees the present root and builds a new one, so the selection must be looked up again by name;
  // a name no longer found is dropped.
  ReadTree(classes::ParseDfm(s.text));
  std::vector<TComponent*> selection;
  for (const AnsiString& name : s.selection)
    if (TComponent* c = rtl::SameText(name, root_->Name()) ? root_.get() : root_->FindComponent(name))
      selection.push_back(c);
  Select(selection);
}

void TFormDesigner::Changed() {
  modified_ = true;
  if (OnStateChanged) OnStateChanged();
  if (OnValuesChanged) OnValuesChanged();
}

void TFormDesigner::Commit() {
  if (!pending_) return;
  // Taken out of pending_ first, so the change is closed even when nothing differs.
  Snapshot before = std::move(*pending_);
  pending_.reset();
  // The text decides whether anything happened: a drag that ends where it began leaves no step and
  // does not mark the form modified.
  if (FormText() == before.text) return;
  undo_.push_back(std::move(before));
  // Redo steps lead on from a state that this new change has just left, so they no longer apply.
  redo_.clear();
  Changed();
}

bool TFormDesigner::Step(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if (from.empty()) return false;
  // The present form goes onto the other list before it is replaced. With steps A and B and the
  // form at C, Undo puts C on the redo list, shows B and leaves A; Redo then goes back to C.
  to.push_back(Take());
  Snapshot s = std::move(from.back());
  from.pop_back();
  Restore(s);
  // Set even when the step returns to the state last saved, since no record is kept of which step
  // that was.
  modified_ = true;
  if (OnStateChanged) OnStateChanged();
  return true;
}

bool TFormDesigner::Undo() {
  return Step(undo_, redo_);
}

bool TFormDesigner::Redo() {
  return Step(redo_, undo_);
}

void TFormDesigner::BeginChange(const std::string&) {
  // There is one pending snapshot, so these brackets do not nest: a second BeginChange replaces
  // the first one's starting point.
  pending_ = Take();
}

void TFormDesigner::EndChange(bool changed) {
  if (!changed) {
    // Forgets the snapshot without restoring from it, so the caller must have left the form as it
    // was.
    pending_.reset();
    return;
  }
  Commit();
  if (surface_) surface_->Invalidate();
}

// ---- selection ----------------------------------------------------------------------------------

std::vector<TComponent*> TFormDesigner::Selection() const {
  // The root is never stored in selection_; an empty list stands for it.
  if (selection_.empty() && root_) return {root_.get()};
  return selection_;
}

void TFormDesigner::Select(const std::vector<TComponent*>& components) {
  // Repaints the old selection before the list changes and the new one after, so old handles
  // vanish and new ones appear. Do not pass selection_ itself: it is cleared before the argument
  // is read.
  InvalidateSelection();
  selection_.clear();
  for (TComponent* c : components)
    if (c && c != root_.get() && !Contains(selection_, c)) selection_.push_back(c);
  InvalidateSelection();
  if (OnSelectionChanged) OnSelectionChanged();
}

std::vector<TComponent*> TFormDesigner::Components() const {
  std::vector<TComponent*> out;
  if (!root_) return out;
  // Lists what the root owns, including controls lying inside other containers, because Place
  // creates each component with the root as its owner.
  for (int i = 0; i < root_->ComponentCount(); ++i) out.push_back(root_->Components(i));
  return out;
}

void TFormDesigner::SelectAll() {
  std::vector<TComponent*> all;
  // Only the components directly on the root: moving a container moves its children.
  for (TComponent* c : Components()) {
    auto* control = dynamic_cast<TControl*>(c);
    // Non-visual components count as top level. The last test is for a frame, whose controls have
    // the frame as parent and not the host window.
    if (!control || ContainerOf(c) == surface_ || control->Parent() == root_.get()) all.push_back(c);
  }
  Select(all);
}

void TFormDesigner::CycleSelection(bool backwards) {
  std::vector<TComponent*> all = Components();
  if (all.empty()) return;
  auto it = selection_.empty() ? all.end() : std::find(all.begin(), all.end(), selection_.back());
  // With nothing selected, forward starts from -1 and reaches 0; backward starts from 0 and
  // reaches -1, which the wrapping below turns into the last index. With 3 components, (-1 % 3 +
  // 3) % 3 is 2.
  std::ptrdiff_t i = it == all.end() ? (backwards ? 0 : -1) : it - all.begin();
  std::ptrdiff_t n = static_cast<std::ptrdiff_t>(all.size());
  i = ((backwards ? i - 1 : i + 1) % n + n) % n;
  Select({all[std::size_t(i)]});
}

void TFormDesigner::SelectParent() {
  if (selection_.empty()) return;
  auto* control = dynamic_cast<TControl*>(selection_.front());
  TWinControl* parent = control ? control->Parent() : nullptr;
  // The root and its host are not selected as such; the empty list selects the root. A non-visual
  // component has no parent and goes the same way.
  if (!parent || parent == host_.get() || parent == root_.get())
    Select({});
  else
    Select({parent});
}

void TFormDesigner::FocusForm() {
  if (!surface_) return;
  win::HWND h = surface_->Handle();
  if (!win::IsWindowVisible(h)) ShowSurface();  // hidden by its close box
  win::BringWindowToTop(h);
  win::SetActiveWindow(h);
  win::SetFocus(h);
}

std::string TFormDesigner::NewHandlerName(TComponent* component, const std::string& eventName) {
  // "OnClick" becomes "Click", and a name without the prefix is used whole.
  std::string event = eventName.rfind("On", 0) == 0 ? eventName.substr(2) : eventName;
  std::string base = (component == root_.get() ? std::string("Form") : std::string(component->Name())) + event;
  // Names taken by the handlers the form binds already.
  std::set<std::string> taken;
  // Handlers are found in the written tree, as identifier values of properties whose names begin
  // with "On", so they are known by name without looking at live events.
  std::function<void(const classes::TDfmObject&)> collect = [&](const classes::TDfmObject& o) {
    for (const classes::TDfmProperty& p : o.Properties)
      if (p.Value.kind == classes::TDfmValue::vaIdent && p.Name.rfind("On", 0) == 0)
        taken.insert(rtl::UpperCase(p.Value.Text));
    for (const classes::TDfmObject& c : o.Children) collect(c);
  };
  if (root_) collect(classes::WriteComponentTree(root_.get()));
  std::string name = base;
  // The plain name is tried first, then numbers from 1: if "Button1Click" is taken, the next try
  // is "Button1Click1".
  for (int n = 1; taken.count(rtl::UpperCase(name)); ++n) name = base + std::to_string(n);
  return name;
}

AnsiString TFormDesigner::UniqueName(const AnsiString& className) const {
  // TButton becomes "Button", then Button1, Button2 and so on until one is free.
  AnsiString base =
      className.size() > 1 && (className[0] == 'T' || className[0] == 't') ? className.substr(1) : className;
  for (int n = 1;; ++n) {
    AnsiString name = base + std::to_string(n);
    // The root's own name is tested separately, because FindComponent searches what the root owns.
    if (!root_ || (!root_->FindComponent(name) && !rtl::SameText(root_->Name(), name))) return name;
  }
}

// ---- geometry ---------------------------------------------------------------------------------

TWinControl* TFormDesigner::ContainerOf(TComponent* c) const {
  // For a non-visual component, or a control without a parent, the surface stands in as the
  // container.
  if (auto* control = dynamic_cast<TControl*>(c); control && control->Parent()) return control->Parent();
  return surface_;
}

TPoint TFormDesigner::ToSurface(TControl* sender, TPoint p) const {
  if (sender == surface_) return p;
  // Goes through screen coordinates, so it works at any depth of nesting. FromSurface is the way
  // back.
  return surface_->ScreenToClient(sender->ClientToScreen(p));
}

TPoint TFormDesigner::FromSurface(TWinControl* container, TPoint p) const {
  if (container == surface_) return p;
  return container->ScreenToClient(surface_->ClientToScreen(p));
}

TRect TFormDesigner::SurfaceBounds(TComponent* c) const {
  if (auto* control = dynamic_cast<TControl*>(c)) {
    // Left and Top count from the parent, so they are converted; mouse tests and the painting of
    // handles share this one coordinate system.
    TPoint tl = control->Parent() ? ToSurface(control->Parent(), {control->Left(), control->Top()})
                                  : TPoint{control->Left(), control->Top()};
    return {tl.x, tl.y, tl.x + control->Width(), tl.y + control->Height()};
  }
  return {c->DesignLeft(), c->DesignTop(), c->DesignLeft() + kIconSize, c->DesignTop() + kIconSize};
}

std::vector<TRect> TFormDesigner::HandleRects(const TRect& b) const {
  int h = kHandle / 2;
  int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
  // Clockwise from the top left corner: 0 top left, 1 top, 2 top right, 3 right, 4 bottom right, 5
  // bottom, 6 bottom left, 7 left. The resize switch in MouseMove relies on this order. The right
  // and bottom edges lie outside the rectangle, hence the - 1.
  TPoint centres[8] = {{b.left, b.top},
                       {cx, b.top},
                       {b.right - 1, b.top},
                       {b.right - 1, cy},
                       {b.right - 1, b.bottom - 1},
                       {cx, b.bottom - 1},
                       {b.left, b.bottom - 1},
                       {b.left, cy}};
  std::vector<TRect> out;
  for (const TPoint& c : centres) out.push_back({c.x - h, c.y - h, c.x - h + kHandle, c.y - h + kHandle});
  return out;
}

int TFormDesigner::HandleAt(TPoint p) const {
  // Handles can be dragged only on a single selected control; a non-visual component has a fixed
  // icon size.
  if (selection_.size() != 1 || !dynamic_cast<TControl*>(selection_[0])) return -1;
  std::vector<TRect> rects = HandleRects(SurfaceBounds(selection_[0]));
  for (int i = 0; i < 8; ++i) {
    TRect r = rects[std::size_t(i)];
    // One pixel wider on each side than drawn, to make the small squares easier to hit. Where
    // handles overlap on a tiny control, the lowest index wins.
    gdi::InflateRect(r, 1, 1);
    if (gdi::PtInRect(r, p)) return i;
  }
  return -1;
}

TComponent* TFormDesigner::ComponentAt(TPoint p, const std::vector<TComponent*>& excluded) const {
  if (!root_) return nullptr;
  // Non-visual components lie on top of the form.
  std::vector<TComponent*> all = Components();
  // Searched from the end because PaintOverlay draws them in order, so the last one lies on top.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (!dynamic_cast<TControl*>(*it) && !Contains(excluded, *it) && gdi::PtInRect(SurfaceBounds(*it), p)) return *it;
  // The deepest designed control: windowed ones above windowless ones, later ones above.
  std::function<TControl*(TWinControl*, TPoint)> at = [&](TWinControl* container, TPoint q) -> TControl* {
    for (int pass = 0; pass < 2; ++pass)
      for (int i = container->ControlCount() - 1; i >= 0; --i) {
        TControl* c = container->Controls(i);
        // Pass 0 looks at windowed controls and pass 1 at the others, since child windows cover
        // what their parent paints.
        if ((dynamic_cast<TWinControl*>(c) != nullptr) != (pass == 0)) continue;
        // Controls not owned by the root, such as an inner part that a compound control made for
        // itself, cannot be hit; the click goes to the control around them.
        if (!c->Visible() || c->Owner() != root_.get() || Contains(excluded, c)) continue;
        if (!gdi::PtInRect(c->BoundsRect(), q)) continue;
        if (auto* w = dynamic_cast<TWinControl*>(c))
          if (TControl* inner = at(w, {q.x - c->Left(), q.y - c->Top()})) return inner;
        return c;
      }
    return nullptr;
  };
  TWinControl* top = surface_;
  TPoint q = p;
  // Adopt puts a frame at 0, 0 of its host, so the surface point is used for it unchanged.
  if (host_ && dynamic_cast<TWinControl*>(root_.get())) {
    // A frame in its host: its controls, not the frame itself, are what a click selects.
    top = static_cast<TWinControl*>(root_.get());
  }
  return at(top, q);
}

TWinControl* TFormDesigner::ContainerAt(TPoint p, const std::vector<TComponent*>& excluded) const {
  TComponent* c = ComponentAt(p, excluded);
  // Climbs from the component hit to the nearest designed control that takes children; a button on
  // a panel gives the panel. A non-visual component ends the loop at once.
  for (auto* control = dynamic_cast<TControl*>(c); control; control = control->Parent()) {
    if (AcceptsControls(control) && control->Owner() == root_.get()) return static_cast<TWinControl*>(control);
    // The surface is not owned by the root, so the loop stops here and the lines below choose it,
    // or the frame.
    if (control == surface_) break;
  }
  if (auto* frame = dynamic_cast<TWinControl*>(root_.get()); frame && host_) return frame;
  return surface_;
}

TWinControl* TFormDesigner::SelectedContainer() const {
  if (selection_.empty()) {
    if (auto* frame = dynamic_cast<TWinControl*>(root_.get()); frame && host_) return frame;
    return surface_;
  }
  auto* control = dynamic_cast<TControl*>(selection_.front());
  // A selected panel receives the new component itself; a selected button passes it on to its
  // parent.
  if (AcceptsControls(control)) return static_cast<TWinControl*>(control);
  if (control && control->Parent()) return control->Parent();
  return surface_;
}

TPoint TFormDesigner::NextFreeSpot(TWinControl* container) const {
  // The first grid point, row by row, where a control of the usual size overlaps nothing.
  TRect area = container->ClientRect();
  auto free = [&](const TRect& r) {
    for (int i = 0; i < container->ControlCount(); ++i) {
      TRect overlap;
      if (gdi::IntersectRect(overlap, container->Controls(i)->BoundsRect(), r)) return false;
    }
    // The icons of non-visual components lie on the surface without being in its control list, so
    // they are tested separately.
    if (container == surface_)
      for (TComponent* c : Components())
        if (!dynamic_cast<TControl*>(c)) {
          TRect overlap;
          if (gdi::IntersectRect(overlap, SurfaceBounds(c), r)) return false;
        }
    return true;
  };
  // The lower limit of 2 * kGrid + 1 lets the first grid point be tried even in a tiny container.
  // When nothing is free, that same point is returned.
  for (int y = kGrid; y + kGrid < std::max(area.bottom, 2 * kGrid + 1); y += kGrid)
    for (int x = kGrid; x + kGrid < std::max(area.right, 2 * kGrid + 1); x += kGrid)
      if (free({x, y, x + 4 * kGrid, y + 3 * kGrid})) return {x, y};
  return {kGrid, kGrid};
}

// ---- changes ----------------------------------------------------------------------------------

TComponent* TFormDesigner::Place(const classes::TClassInfo& cls, TWinControl* container, std::optional<TPoint> at,
                                 std::optional<TPoint> size) {
  // Null means nothing was placed: no form is open, or the class cannot create components.
  if (!root_ || !cls.CreateComponent) return nullptr;
  bool visual = cls.InheritsFrom(TControl::ClassInfo());
  if (!container) container = SelectedContainer();
  if (!visual) container = surface_;
  // Taken before the component exists, so undoing the step removes it.
  Snapshot before = Take();
  TPoint where = at ? *at : NextFreeSpot(container);
  // Made with the root as owner, which is what puts it in Components and lets FindComponent see
  // it.
  auto* c = static_cast<TComponent*>(cls.CreateComponent(root_.get()));
  try {
    c->SetDesigning(true);
    c->SetName(UniqueName(cls.ClassName));
    if (auto* control = dynamic_cast<TControl*>(c)) {
      // Only an empty caption is filled in, so text set by the component's own constructor stays.
      if (control->ControlStyle().Contains(vcl::csSetCaption) && control->Caption().empty())
        control->SetCaption(c->Name());
      // The parent comes before the bounds, because the position is meant in the parent's
      // coordinates.
      control->SetParent(container);
      int w = size ? size->x : control->Width(), h = size ? size->y : control->Height();
      control->SetBounds(where.x, where.y, w, h);
    } else {
      TPoint p = FromSurface(surface_, where);
      c->SetDesignPosition(p.x, p.y);
    }
  } catch (...) {
    // A half-made component is removed before the error goes on. The history has not been touched
    // yet, so no step is left behind.
    delete c;
    throw;
  }
  undo_.push_back(std::move(before));
  redo_.clear();
  Select({c});
  if (surface_) surface_->Invalidate();
  Changed();
  // Lets the palette release its pressed button.
  if (OnPlaced) OnPlaced();
  return c;
}

void TFormDesigner::DeleteSelection() {
  if (selection_.empty()) return;
  Snapshot before = Take();
  std::vector<TComponent*> doomed = selection_;
  // The selection is emptied before anything is freed, so repainting and listeners do not meet
  // freed components; the copy above holds the work.
  Select({});
  // Children of a deleted container go with it (they are the form's, not the container's).
  std::function<void(TControl*)> killChildren = [&](TControl* c) {
    if (auto* w = dynamic_cast<TWinControl*>(c))
      while (w->ControlCount() > 0) {
        TControl* child = w->Controls(w->ControlCount() - 1);
        killChildren(child);
        // A child that was selected along with its container is struck from the list here;
        // otherwise the loop below would delete it a second time.
        std::erase(doomed, child);
        delete child;
      }
  };
  while (!doomed.empty()) {
    TComponent* c = doomed.back();
    doomed.pop_back();
    if (auto* control = dynamic_cast<TControl*>(c)) killChildren(control);
    delete c;
  }
  undo_.push_back(std::move(before));
  redo_.clear();
  if (surface_) surface_->Invalidate();
  // Select({}) reported while the components still existed; this second call lets listeners see
  // the form without them.
  if (OnSelectionChanged) OnSelectionChanged();
  Changed();
}

void TFormDesigner::CopySelection() {
  // An empty selection leaves the clipboard as it was.
  if (selection_.empty() || !root_) return;
  classes::TDfmObject tree = classes::WriteComponentTree(root_.get());
  std::string text;
  for (TComponent* c : selection_) {
    // A component inside another selected one goes with that one.
    bool nested = false;
    for (TComponent* other : selection_)
      if (other != c)
        if (auto* oc = dynamic_cast<TControl*>(other), *cc = dynamic_cast<TControl*>(c);
            oc && cc && Within(cc->Parent(), oc))
          nested = true;
    if (nested) continue;
    if (classes::TDfmObject* node = FindNode(tree, c->Name())) text += classes::PrintDfm(*node);
  }
  win::SetClipboardText(text);
}

void TFormDesigner::CutSelection() {
  CopySelection();
  DeleteSelection();
}

bool TFormDesigner::Paste(std::string* error) {
  if (!root_) return false;
  std::vector<classes::TDfmObject> pasted;
  try {
    // Everything is parsed before the form is touched, so text that cannot be read changes
    // nothing.
    for (const std::string& chunk : SplitObjects(win::GetClipboardText())) pasted.push_back(classes::ParseDfm(chunk));
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  if (pasted.empty()) {
    if (error) *error = "The clipboard holds no components";
    return false;
  }
  TWinControl* container = SelectedContainer();
  Snapshot before = Take();
  // Pasting works on the written tree: the new nodes are added to it and the whole form is loaded
  // again. The container pointer is therefore of use only up to the ReadTree below.
  classes::TDfmObject tree = classes::WriteComponentTree(root_.get());
  std::set<std::string> taken;
  CollectNames(tree, taken);
  // Fresh names where they clash, for every object pasted and those inside it.
  std::vector<AnsiString> topNames;
  std::function<void(classes::TDfmObject&)> rename = [&](classes::TDfmObject& o) {
    // A free name is kept. On a form with Button1 and Button2, a pasted Button1 becomes Button3;
    // each name is then added to the set, so two pasted objects cannot get the same one.
    if (!o.Name.empty() && taken.count(rtl::UpperCase(o.Name))) {
      AnsiString base = o.ClassName.size() > 1 && o.ClassName[0] == 'T' ? o.ClassName.substr(1) : o.ClassName;
      for (int n = 1;; ++n) {
        AnsiString name = base + std::to_string(n);
        if (!taken.count(rtl::UpperCase(name))) {
          o.Name = name;
          break;
        }
      }
    }
    if (!o.Name.empty()) taken.insert(rtl::UpperCase(o.Name));
    for (classes::TDfmObject& c : o.Children) rename(c);
  };
  for (classes::TDfmObject& o : pasted) {
    // Pasted over the component it was copied from, it moves a grid step aside.
    if (TComponent* original = root_->FindComponent(o.Name); original && ContainerOf(original) == container) {
      auto left = IntProperty(o, "Left"), top = IntProperty(o, "Top");
      TRect at = SurfaceBounds(original);
      // Compared in the parent's coordinates, because that is how Left and Top are written for a
      // control.
      if (auto* control = dynamic_cast<TControl*>(original)) at = control->BoundsRect();
      if (left && top && *left == at.left && *top == at.top) {
        SetIntProperty(o, "Left", *left + kGrid);
        SetIntProperty(o, "Top", *top + kGrid);
      }
    }
    // It goes last in its new container's tab order, not where the copied one was.
    std::erase_if(o.Properties, [](const classes::TDfmProperty& p) { return rtl::SameText(p.Name, "TabOrder"); });
    rename(o);
    // Noted after the renaming, to find the new components once the form has been loaded again.
    topNames.push_back(o.Name);
  }
  classes::TDfmObject* target = &tree;
  // A container other than the root or surface has a node of its own in the tree. If it cannot be
  // found, the components go to the root.
  if (container != surface_ && container != root_.get()) target = FindNode(tree, container->Name());
  if (!target) target = &tree;
  for (classes::TDfmObject& o : pasted) target->Children.push_back(std::move(o));
  try {
    ReadTree(tree);
  } catch (const std::exception& e) {
    Restore(before);
    if (error) *error = e.what();
    return false;
  }
  undo_.push_back(std::move(before));
  redo_.clear();
  std::vector<TComponent*> selection;
  // The reload made new objects, so the pasted ones are found by name.
  for (const AnsiString& name : topNames)
    if (TComponent* c = root_->FindComponent(name)) selection.push_back(c);
  Select(selection);
  Changed();
  return true;
}

void TFormDesigner::Nudge(int dx, int dy, bool resize) {
  if (selection_.empty()) return;
  pending_ = Take();
  for (TComponent* c : selection_) {
    // Repainted at the old place and again at the new one, so the handles outside the control
    // leave no traces.
    InvalidateAround(c);
    if (auto* control = dynamic_cast<TControl*>(c)) {
      if (resize)
        control->SetBounds(control->Left(), control->Top(), std::max(1, control->Width() + dx),
                           std::max(1, control->Height() + dy));
      else
        control->SetBounds(control->Left() + dx, control->Top() + dy, control->Width(), control->Height());
    } else if (!resize) {
      c->SetDesignPosition(c->DesignLeft() + dx, c->DesignTop() + dy);
    }
    InvalidateAround(c);
  }
  Commit();
}

void TFormDesigner::AlignToGrid() {
  pending_ = Take();
  for (TComponent* c : selection_) {
    InvalidateAround(c);
    if (auto* control = dynamic_cast<TControl*>(c))
      control->SetBounds(Snap(control->Left(), false), Snap(control->Top(), false), control->Width(),
                         control->Height());
    else
      c->SetDesignPosition(Snap(c->DesignLeft(), false), Snap(c->DesignTop(), false));
    InvalidateAround(c);
  }
  Commit();
}

void TFormDesigner::BringToFront() {
  pending_ = Take();
  for (TComponent* c : selection_)
    if (auto* control = dynamic_cast<TControl*>(c); control && control->Parent()) {
      TWinControl* parent = control->Parent();
      parent->RemoveControl(control);
      // Inserted again it is last in the parent's list, where ComponentAt looks first.
      parent->InsertControl(control);
      if (auto* w = dynamic_cast<TWinControl*>(control); w && w->HandleAllocated())
        win::SetWindowPos(w->Handle(), win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
      parent->Invalidate();
    }
  Commit();
}

void TFormDesigner::SendToBack() {
  pending_ = Take();
  for (TComponent* c : selection_)
    if (auto* control = dynamic_cast<TControl*>(c); control && control->Parent()) {
      TWinControl* parent = control->Parent();
      // The list is rebuilt with this control first: from A, B, C, sending C back removes all
      // three and inserts C, A, B, which keeps the order of the others.
      std::vector<TControl*> others;
      for (int i = 0; i < parent->ControlCount(); ++i)
        if (parent->Controls(i) != control) others.push_back(parent->Controls(i));
      parent->RemoveControl(control);
      for (TControl* o : others) parent->RemoveControl(o);
      parent->InsertControl(control);
      for (TControl* o : others) parent->InsertControl(o);
      if (auto* w = dynamic_cast<TWinControl*>(control); w && w->HandleAllocated())
        win::SetWindowPos(w->Handle(), win::HWND_BOTTOM, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
      parent->Invalidate();
    }
  Commit();
}

// ---- painting ---------------------------------------------------------------------------------

void TFormDesigner::InvalidateAround(TComponent* c) {
  if (!surface_ || !surface_->HandleAllocated()) return;
  TRect r = SurfaceBounds(c);
  // The handles reach outside the bounds, so the area is widened to cover them. For a non-visual
  // component it must also cover the label that PaintOverlay draws, 24 to each side and down to 15
  // below the icon.
  gdi::InflateRect(r, kHandle + 2, kHandle + 2);
  // Non-visual components carry their name under the icon.
  if (!dynamic_cast<TControl*>(c)) r.bottom += 16, r.left -= 24, r.right += 24;
  // The windows under the area (the control's own, its children's) repaint with it.
  surface_->InvalidateRect(r);
}

void TFormDesigner::InvalidateSelection() {
  for (TComponent* c : selection_) InvalidateAround(c);
}

void TFormDesigner::PaintGrid(TWinControl* container, gdi::DC& dc) {
  // Containers that take no children, and those the root does not own, get no dots.
  if (container != surface_ && !(AcceptsControls(container) && container->Owner() == root_.get())) return;
  TRect area = dc.ClipBox();
  TRect client = container->ClientRect();
  gdi::IntersectRect(area, area, client);
  gdi::COLORREF dot = gdi::RGB(0, 0, 0);
  // Starts at the first grid multiple inside the clip, so a partial repaint puts dots exactly
  // where a full one would. With a grid of 8, a top of 10 gives 16, and a top of 16 stays 16.
  for (int y = (area.top + kGrid - 1) / kGrid * kGrid; y < area.bottom; y += kGrid)
    for (int x = (area.left + kGrid - 1) / kGrid * kGrid; x < area.right; x += kGrid) dc.SetPixel(x, y, dot);
}

void TFormDesigner::PaintOverlay(TWinControl* container, gdi::DC& dc) {
  if (!root_) return;
  if (container == surface_) {
    // Non-visual components: an icon (the palette's picture) with the name below.
    for (TComponent* c : Components()) {
      if (dynamic_cast<TControl*>(c)) continue;
      TRect r = SurfaceBounds(c);
      DrawComponentIcon(dc, r, c->ClassType());
      TRect label{r.left - 24, r.bottom + 1, r.right + 24, r.bottom + 15};
      dc.SetBkMode(gdi::TRANSPARENT);
      dc.SetTextColor(gdi::RGB(0, 0, 0));
      dc.DrawText(c->Name(), label, gdi::DT_CENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    }
  }
  // The handles and the dragged rectangle lie over everything: every designed window draws
  // the part of them that falls on it, after its own face, and child windows paint after
  // their parents.
  TRect area = dc.ClipBox();
  // The surface's origin seen from this window. For a panel at (50, 30) it is (-50, -30), so a
  // handle at (60, 40) on the surface is drawn at (10, 10) on the panel.
  TPoint offset = FromSurface(container, {0, 0});
  bool multiple = selection_.size() > 1;
  // Grey handles mark a multiple selection, which has no resizing; HandleAt answers only for a
  // single one.
  gdi::Brush face{gdi::bsSolid, multiple ? gdi::RGB(128, 128, 128) : gdi::RGB(0, 0, 0)};
  for (TComponent* c : selection_) {
    TRect b = SurfaceBounds(c);
    gdi::OffsetRect(b, offset.x, offset.y);
    TRect reach = b;
    gdi::InflateRect(reach, kHandle, kHandle);
    TRect overlap;
    // Skips components whose handles do not touch the area being repainted.
    if (!gdi::IntersectRect(overlap, reach, area)) continue;
    for (const TRect& h : HandleRects(b)) dc.FillRect(h, face);
  }
  if ((drag_ == DragKind::Band || drag_ == DragKind::Place) && dragNow_ != dragStart_) {
    TRect band{std::min(dragStart_.x, dragNow_.x), std::min(dragStart_.y, dragNow_.y),
               std::max(dragStart_.x, dragNow_.x), std::max(dragStart_.y, dragNow_.y)};
    gdi::OffsetRect(band, offset.x, offset.y);
    dc.DrawFocusRect(band);
  }
}

// ---- input ------------------------------------------------------------------------------------

bool TFormDesigner::IsDesignMsg(TControl* sender, vcl::TMessage& m) {
  // True tells the caller that the message is used up, so a designed control does not react to
  // clicks and keys as it would at run time.
  if (!root_ || !surface_) return false;
  using namespace win;
  if (m.Msg == WM_CLOSE) {
    // The form's close box hides it; View > Form shows it again. The form and its file stay
    // open (the main window's Close is what closes them).
    if (sender == surface_) HideSurface();
    return true;
  }
  if (m.Msg >= WM_MOUSEFIRST && m.Msg <= WM_MOUSELAST) {
    // The capture can send points left of or above the window, so the signed macros are needed.
    // From here on the mouse methods deal in surface coordinates only.
    TPoint p = ToSurface(sender, {GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
    // Mouse messages carry Shift in their flags but not Alt, so Alt is asked for separately.
    bool alt = GetKeyState(int(VK_MENU)) < 0;
    bool shift = (m.WParam & MK_SHIFT) != 0;
    switch (m.Msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        MouseDown(p, shift, alt);
        break;
      case WM_MOUSEMOVE:
        MouseMove(p, alt);
        break;
      case WM_LBUTTONUP:
        MouseUp(p, alt);
        break;
      // Other mouse messages, such as the right button's, are used up without an effect.
      default:
        break;
    }
    return true;
  }
  if (m.Msg == WM_SYSKEYDOWN && m.WParam == VK_F4) {
    HideSurface();  // Alt+F4, as the close box
    return true;
  }
  if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) {
    // Read before the work is put off, while the keys are still as they were for this message.
    bool shift = GetKeyState(int(VK_SHIFT)) < 0, ctrl = GetKeyState(int(VK_CONTROL)) < 0;
    unsigned vk = unsigned(m.WParam);
    // A key can delete or rebuild the very control whose message this is, so it runs later. Keys
    // that HandleKey does not know go on to the menu's shortcuts.
    Later([this, vk, shift, ctrl] {
      if (!HandleKey(vk, shift, ctrl) && OnCommandKey) OnCommandKey(vk, shift, ctrl);
    });
    return true;
  }
  // The remaining key messages, characters and key releases, are used up too, so nothing is typed
  // into a designed edit field. Other messages go on to the control.
  return m.Msg >= WM_KEYFIRST && m.Msg <= WM_KEYLAST;
}

bool TFormDesigner::HandleKey(unsigned vk, bool shift, bool ctrl) {
  using namespace win;
  // An arrow key moves by a grid step, with Ctrl by one pixel; with Shift it changes the size
  // instead.
  int step = ctrl ? 1 : kGrid;
  switch (vk) {
    case VK_LEFT:
      Nudge(-step, 0, shift);
      return true;
    case VK_RIGHT:
      Nudge(step, 0, shift);
      return true;
    case VK_UP:
      Nudge(0, -step, shift);
      return true;
    case VK_DOWN:
      Nudge(0, step, shift);
      return true;
    case VK_DELETE:
      DeleteSelection();
      return true;
    case VK_ESCAPE:
      SelectParent();
      return true;
    case VK_TAB:
      CycleSelection(shift);
      return true;
    default:
      break;
  }
  // False hands the key back to the caller, which then tries the menu.
  if (!ctrl) return false;
  switch (vk) {
    case 'Z':
      Undo();
      return true;
    case 'Y':
      Redo();
      return true;
    case 'C':
      CopySelection();
      return true;
    case 'X':
      CutSelection();
      return true;
    case 'V':
      Paste();
      return true;
    case 'A':
      SelectAll();
      return true;
    default:
      return false;
  }
}

void TFormDesigner::MouseDown(TPoint p, bool shift, bool alt) {
  (void)alt;
  // With the capture, moves and the release arrive even when the pointer leaves the window.
  win::SetCapture(surface_->Handle());
  dragStart_ = dragNow_ = p;
  // Taken at each press, because a drag changes the components as it goes. MouseUp either commits
  // it or drops it.
  pending_ = Take();
  pressShift_ = shift;
  // A class waiting to be placed comes first: the press then starts its rectangle even over a
  // handle or a component.
  if (placing_) {
    drag_ = DragKind::Place;
    return;
  }
  // Tested before the components, since a handle sticks out over its neighbours.
  dragHandle_ = HandleAt(p);
  if (dragHandle_ >= 0) {
    drag_ = DragKind::Resize;
    dragOrigins_ = {static_cast<TControl*>(selection_[0])->BoundsRect()};
    return;
  }
  TComponent* c = ComponentAt(p);
  pressed_ = c;
  if (!c) {
    drag_ = DragKind::Band;
    return;
  }
  pressedWasSelected_ = Contains(selection_, c);
  if (shift) {
    std::vector<TComponent*> s = selection_;
    if (pressedWasSelected_)
      std::erase(s, c);
    else
      s.push_back(c);
    // Shift adds the component, or removes it if it was selected.
    Select(s);
  } else if (!pressedWasSelected_) {
    // Pressing a component that is already selected keeps the whole selection, so a group can be
    // dragged by any of its members.
    Select({c});
  }
  // A component that Shift has just removed must not start a drag.
  drag_ = Contains(selection_, c) ? DragKind::Pending : DragKind::None;
  // Filled in the order of selection_, because MouseMove pairs the two lists by index.
  dragOrigins_.clear();
  for (TComponent* s : selection_) {
    if (auto* control = dynamic_cast<TControl*>(s))
      dragOrigins_.push_back(control->BoundsRect());
    else
      dragOrigins_.push_back(
          {s->DesignLeft(), s->DesignTop(), s->DesignLeft() + kIconSize, s->DesignTop() + kIconSize});
  }
}

void TFormDesigner::MouseMove(TPoint p, bool alt) {
  if (drag_ == DragKind::None) return;
  TPoint last = dragNow_;
  dragNow_ = p;
  int dx = p.x - dragStart_.x, dy = p.y - dragStart_.y;
  switch (drag_) {
    case DragKind::Pending:
      // A move of less than 3 pixels both ways is still a click, so (2, -2) does nothing and (3,
      // 0) starts the drag.
      if (std::abs(dx) < 3 && std::abs(dy) < 3) return;
      drag_ = DragKind::Move;
      [[fallthrough]];
    case DragKind::Move:
      for (std::size_t i = 0; i < selection_.size() && i < dragOrigins_.size(); ++i) {
        TComponent* c = selection_[i];
        const TRect& o = dragOrigins_[i];
        // Reckoned from the place at the press, not from the last move, so rounding to the grid
        // does not add up. Alt turns the rounding off.
        int left = Snap(o.left + dx, alt), top = Snap(o.top + dy, alt);
        InvalidateAround(c);
        if (auto* control = dynamic_cast<TControl*>(c))
          control->SetBounds(left, top, o.Width(), o.Height());
        else
          c->SetDesignPosition(left, top);
        InvalidateAround(c);
      }
      break;
    case DragKind::Resize: {
      auto* control = static_cast<TControl*>(selection_[0]);
      TRect r = dragOrigins_[0];
      // The saved bounds count from the parent, so the pointer is brought into the same
      // coordinates.
      TPoint q = control->Parent() ? FromSurface(control->Parent(), p) : p;
      int x = Snap(q.x, alt), y = Snap(q.y, alt);
      switch (dragHandle_) {
        case 0:
          r.left = x, r.top = y;
          break;
        case 1:
          r.top = y;
          break;
        case 2:
          r.right = x, r.top = y;
          break;
        case 3:
          r.right = x;
          break;
        case 4:
          r.right = x, r.bottom = y;
          break;
        case 5:
          r.bottom = y;
          break;
        case 6:
          r.left = x, r.bottom = y;
          break;
        case 7:
          r.left = x;
          break;
        default:
          break;
      }
      // An edge dragged past its opposite turns the rectangle over: with 40 to 100, pulling the
      // left edge to 120 gives 120 to 100, swapped to 100 to 120. The saved bounds are used afresh
      // at each move, so the handle keeps its meaning.
      if (r.right < r.left) std::swap(r.left, r.right);
      if (r.bottom < r.top) std::swap(r.top, r.bottom);
      InvalidateAround(control);
      control->SetBounds(r.left, r.top, std::max(1, r.Width()), std::max(1, r.Height()));
      InvalidateAround(control);
      break;
    }
    case DragKind::Band:
    case DragKind::Place: {
      // Both the last rectangle and the new one are repainted, the first to wipe the old outline.
      // The + 1 takes in the outline's right and bottom pixels.
      TRect old{std::min(dragStart_.x, last.x), std::min(dragStart_.y, last.y), std::max(dragStart_.x, last.x) + 1,
                std::max(dragStart_.y, last.y) + 1};
      TRect now{std::min(dragStart_.x, p.x), std::min(dragStart_.y, p.y), std::max(dragStart_.x, p.x) + 1,
                std::max(dragStart_.y, p.y) + 1};
      surface_->InvalidateRect(old);
      surface_->InvalidateRect(now);
      break;
    }
    default:
      break;
  }
  // The inspector hears of the new place and size once, when the button is released.
}

void TFormDesigner::MouseUp(TPoint p, bool alt) {
  if (win::GetCapture() == surface_->Handle()) win::ReleaseCapture();
  DragKind kind = drag_;
  // Cleared before the work below, so repaints no longer draw the band and a late mouse move does
  // not go on dragging.
  drag_ = DragKind::None;
  dragNow_ = p;
  switch (kind) {
    case DragKind::Place: {
      // Place takes a snapshot of its own, so the one from the press is not needed.
      pending_.reset();
      const classes::TClassInfo* cls = placing_;
      // One choice places one component; the class is kept in cls for the call below.
      placing_ = nullptr;
      // The container is the one under the start of the drag, even if the rectangle ends over
      // another.
      TWinControl* container = ContainerAt(dragStart_, {});
      TRect band{std::min(dragStart_.x, p.x), std::min(dragStart_.y, p.y), std::max(dragStart_.x, p.x),
                 std::max(dragStart_.y, p.y)};
      surface_->InvalidateRect({band.left, band.top, band.right + 1, band.bottom + 1});
      TPoint tl = FromSurface(container, {band.left, band.top});
      std::optional<TPoint> size;
      TPoint at{Snap(tl.x, alt), Snap(tl.y, alt)};
      // A smaller rectangle counts as a click, and the component keeps its own default size.
      if (band.Width() >= 4 || band.Height() >= 4) {
        TPoint br = FromSurface(container, {band.right, band.bottom});
        // Both corners are rounded and then subtracted, so the far edge lies on the grid as well.
        // With a grid of 8, 10 to 50 gives 8 to 48, a width of 40.
        size = TPoint{std::max(1, Snap(br.x, alt) - at.x), std::max(1, Snap(br.y, alt) - at.y)};
      }
      Place(*cls, container, at, size);
      return;
    }
    case DragKind::Band: {
      TRect band{std::min(dragStart_.x, p.x), std::min(dragStart_.y, p.y), std::max(dragStart_.x, p.x) + 1,
                 std::max(dragStart_.y, p.y) + 1};
      surface_->InvalidateRect(band);
      std::vector<TComponent*> hit;
      // A click without movement gives a band of 1 by 1, which hits nothing; the empty list then
      // selects the root.
      if (band.Width() > 2 || band.Height() > 2)
        for (TComponent* c : Components()) {
          // Takes components lying directly on the form or frame; those inside a panel are left
          // out.
          if (ContainerOf(c) != surface_ && !(host_ && ContainerOf(c) == root_.get())) continue;
          TRect overlap;
          if (gdi::IntersectRect(overlap, SurfaceBounds(c), band)) hit.push_back(c);
        }
      pending_.reset();
      if (!pressShift_) Select(hit);
      return;
    }
    case DragKind::Move: {
      // Dropped on another container: the moved controls become its children.
      TWinControl* target = ContainerAt(p, selection_);
      std::vector<TComponent*> moved = selection_;
      // Changing parents waits until the mouse message is finished, because its sender may be one
      // of the controls moved. The list is copied, since the selection may have changed by then.
      Later([this, target, moved] {
        for (TComponent* c : moved) {
          auto* control = dynamic_cast<TControl*>(c);
          if (!control || !target || control->Parent() == target) continue;
          // Measured on the surface before the parent changes and converted to the new one, so the
          // control stays where it was dropped on the screen.
          TRect b = SurfaceBounds(c);
          TPoint tl = FromSurface(target, {b.left, b.top});
          control->SetParent(target);
          control->SetBounds(tl.x, tl.y, b.Width(), b.Height());
        }
        if (surface_) surface_->Invalidate();
        // Commits here rather than at the release, so the move and the change of parent undo as
        // one step.
        Commit();
        if (OnValuesChanged) OnValuesChanged();
      });
      return;
    }
    case DragKind::Resize:
      Commit();
      return;
    default:
      // A press that never became a drag changed at most the selection, so its snapshot is
      // dropped.
      pending_.reset();
      return;
  }
}

}  // namespace designer
