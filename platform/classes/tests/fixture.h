// Small component classes covering every property kind, for the component-model tests.
#pragma once

#include "classes/Classes.h"
#include "classes/Collections.h"
#include "classes/Streaming.h"
#include "classes/Strings.h"

namespace fixture {

using classes::TComponent;
using classes::TNotifyEvent;
using classes::TObject;
using rtl::AnsiString;

enum TShade { shLight, shDark };
// The names must follow the order of the enumerators, as forms hold the names.
KW_ENUM_TYPE(TShade, "shLight", "shDark")
enum TMark { mkA, mkB, mkC };
KW_ENUM_TYPE(TMark, "mkA", "mkB", "mkC")
using TMarks = classes::TSet<TMark, uint8_t>;
// The set is stored in a uint8_t, which has room for eight elements. TMark uses three.
KW_SET_TYPE(TMarks, TMark)

// An integer type with symbolic constants, as colours have.
struct TShadeValue;
// Only 255 has a name. For other values the result is false and s is left alone, so they are not
// written as identifiers.
inline bool LevelToIdent(int64_t v, AnsiString& s) {
  if (v == 255) {
    s = "lvFull";
    return true;
  }
  return false;
}
// The reverse of LevelToIdent. It ignores case, so LVFULL also gives 255, and an unknown
// identifier leaves v unchanged.
inline bool IdentToLevel(const AnsiString& s, int64_t& v) {
  if (rtl::SameText(s, "lvFull")) {
    v = 255;
    return true;
  }
  return false;
}
// An enum without enumerators is a type distinct from int32_t, so the two conversions apply to
// levels and not to every integer. Its fixed underlying type lets it hold any 32-bit value.
enum TLevel : int32_t {};
KW_INTEGER_TYPE(TLevel, LevelToIdent, IdentToLevel)

class TPen2 : public classes::TPersistent {
  KW_CLASS(TPen2, classes::TPersistent)
  TPen2() = default;
  int32_t Width() const { return width_; }
  void SetWidth(int32_t w) { width_ = w; }
  TLevel Level() const { return level_; }
  void SetLevel(TLevel l) { level_ = l; }
  // A pen copies both values from another pen. Any other source, null included, fails the cast and
  // goes to the base class.
  void Assign(const classes::TPersistent* src) override {
    if (auto* p = dynamic_cast<const TPen2*>(src)) {
      width_ = p->width_;
      level_ = p->level_;
      return;
    }
    classes::TPersistent::Assign(src);
  }
  static void Publish(classes::Published<TPen2>& p) {
    // Each default must equal the value a new pen starts with. The writer omits a property at its
    // default, so a mismatch would change the value on reading back.
    p.Property("Width", &TPen2::Width, &TPen2::SetWidth).Default(1);
    p.Property("Level", &TPen2::Level, &TPen2::SetLevel).Default(0);
  }

 private:
  int32_t width_ = 1;
  TLevel level_ = TLevel(0);
};

class TColumn : public classes::TCollectionItem {
  KW_CLASS(TColumn, classes::TCollectionItem)
  explicit TColumn(classes::TCollection* c) : TCollectionItem(c) {}
  // Copies the title and the handler but not the position or the owning collection. The
  // collection's Assign relies on this to carry a column's content over.
  void Assign(const classes::TPersistent* src) override {
    if (auto* c = dynamic_cast<const TColumn*>(src)) {
      title_ = c->title_;
      onPick_ = c->onPick_;
      return;
    }
    classes::TCollectionItem::Assign(src);
  }
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& t) { title_ = t; }
  const TNotifyEvent& OnPick() const { return onPick_; }
  void SetOnPick(TNotifyEvent e) { onPick_ = std::move(e); }
  static void Publish(classes::Published<TColumn>& p) {
    p.Property("Title", &TColumn::Title, &TColumn::SetTitle);
    p.Property("OnPick", &TColumn::OnPick, &TColumn::SetOnPick);
  }

 private:
  AnsiString title_;
  TNotifyEvent onPick_;
};

// Every kind of property, with and without defaults.
class TGadget : public TComponent {
  KW_CLASS(TGadget, TComponent)
  explicit TGadget(TComponent* owner) : TComponent(owner), columns_(TColumn::ClassInfo(), this) {}
  ~TGadget() override = default;

  int32_t Count() const { return count_; }
  void SetCount(int32_t v) { count_ = v; }
  // Published without a default, so it is written even when it is 0.
  int32_t Always() const { return always_; }
  void SetAlways(int32_t v) { always_ = v; }
  TShade Shade() const { return shade_; }
  void SetShade(TShade s) { shade_ = s; }
  TMarks Marks() const { return marks_; }
  void SetMarks(TMarks m) { marks_ = m; }
  bool Active() const { return active_; }
  void SetActive(bool a) { active_ = a; }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& c) { caption_ = c; }
  double Ratio() const { return ratio_; }
  void SetRatio(double r) { ratio_ = r; }
  // The pen is a member of the gadget. The pointer allows changes from a const getter, so
  // Pen.Width can be set in place.
  TPen2* Pen() const { return const_cast<TPen2*>(&pen_); }
  // Copies the values into the gadget's own pen and does not keep the pointer. SetLines and
  // SetColumns work the same way.
  void SetPen(TPen2* p) { pen_.Assign(p); }
  TGadget* Buddy() const { return buddy_; }
  // The buddy may belong to another owner, so the gadget asks to be told when it is freed, and
  // Notification then clears the pointer. Null only drops the reference. A former buddy may still
  // report its end, which the comparison in Notification ignores.
  void SetBuddy(TGadget* b) {
    buddy_ = b;
    if (b) b->FreeNotification(this);
  }
  classes::TStrings* Lines() const { return const_cast<classes::TStringList*>(&lines_); }
  void SetLines(classes::TStrings* l) { lines_.Assign(l); }
  classes::TCollection* Columns() const { return const_cast<classes::TCollection*>(&columns_); }
  void SetColumns(classes::TCollection* c) { columns_.Assign(c); }
  const TNotifyEvent& OnPing() const { return onPing_; }
  void SetOnPing(TNotifyEvent e) { onPing_ = std::move(e); }
  const AnsiString& Secret() const { return secret_; }
  void SetSecret(const AnsiString& s) { secret_ = s; }

  void Notification(TComponent* c, classes::TOperation op) override {
    TComponent::Notification(c, op);
    if (op == classes::opRemove && c == buddy_) buddy_ = nullptr;
  }
  // Records what buddy_ held when loading finished, so a test can tell whether references were
  // already fixed up. The counter shows whether the call came more than once.
  void Loaded() override {
    TComponent::Loaded();
    loadedBuddy = buddy_ ? buddy_->Name() : "";
    ++loadedCalls;
  }
  AnsiString loadedBuddy;
  int loadedCalls = 0;

  static void Publish(classes::Published<TGadget>& p) {
    p.Property("Count", &TGadget::Count, &TGadget::SetCount).Default(5);
    p.Property("Always", &TGadget::Always, &TGadget::SetAlways);
    p.Property("Shade", &TGadget::Shade, &TGadget::SetShade).Default(shLight);
    // This default repeats the initial value of marks_, so an empty set differs from it and has to
    // be written as [].
    p.Property("Marks", &TGadget::Marks, &TGadget::SetMarks).Default(TMarks{mkA, mkC});
    p.Property("Active", &TGadget::Active, &TGadget::SetActive).Default(true);
    p.Property("Caption", &TGadget::Caption, &TGadget::SetCaption);
    p.Property("Ratio", &TGadget::Ratio, &TGadget::SetRatio);
    p.Property("Pen", &TGadget::Pen, &TGadget::SetPen);
    p.Property("Buddy", &TGadget::Buddy, &TGadget::SetBuddy);
    p.Property("Lines", &TGadget::Lines, &TGadget::SetLines);
    p.Property("Columns", &TGadget::Columns, &TGadget::SetColumns);
    p.Property("OnPing", &TGadget::OnPing, &TGadget::SetOnPing);
    // Stored(false) keeps the property out of written forms.
    p.Property("Secret", &TGadget::Secret, &TGadget::SetSecret).Stored(false);
  }

 private:
  int32_t count_ = 5, always_ = 0;
  TShade shade_ = shLight;
  TMarks marks_{mkA, mkC};
  bool active_ = true;
  AnsiString caption_, secret_;
  double ratio_ = 0;
  TPen2 pen_;
  TGadget* buddy_ = nullptr;
  classes::TStringList lines_;
  // The constructor gives the collection the class of its items and the gadget as its owner.
  classes::TCollection columns_;
  TNotifyEvent onPing_;
};

// A root with handlers that form files bind by name, and a published field.
class TPanelForm : public classes::TDataModule {
  KW_CLASS(TPanelForm, classes::TDataModule)
  explicit TPanelForm(TComponent* owner) : TDataModule(owner) {}
  // The cast is unchecked, so the sender must be a TComponent.
  void GadgetPing(TObject* sender) { pings.push_back(static_cast<TComponent*>(sender)->Name()); }
  void ColumnPick(TObject*) { pings.push_back("pick"); }
  // Published so that a lookup by name finds it, but its int parameter does not match
  // TNotifyEvent, so binding it to OnPing must fail.
  void WrongShape(int) {}
  std::vector<AnsiString> pings;
  // Reading a form points this at the component of the same name. The component belongs to the
  // form, not to the field.
  TGadget* Gadget1 = nullptr;
  static void Publish(classes::Published<TPanelForm>& p) {
    p.Method("GadgetPing", &TPanelForm::GadgetPing);
    p.Method("ColumnPick", &TPanelForm::ColumnPick);
    p.Method("WrongShape", &TPanelForm::WrongShape);
    p.Field("Gadget1", &TPanelForm::Gadget1);
  }
};

// May be called repeatedly, as registering the same class again is accepted. TPen2 and TColumn are
// left out: the pen is a member of the gadget and the columns are created by their collection.
inline void RegisterFixtureClasses() {
  classes::RegisterClasses({&TGadget::ClassInfo(), &TPanelForm::ClassInfo(), &classes::TDataModule::ClassInfo()});
}

}  // namespace fixture
