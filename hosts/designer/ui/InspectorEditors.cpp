// The inspector's own property editors and their dialogs (see InspectorEditors.h).
#include "InspectorEditors.h"

#include <typeinfo>

#include "classes/Strings.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace designer {

namespace {
// The kind and the null test on ClassType come before the call, since ClassType is a function
// pointer that may be empty. A descendant of TStrings counts as well as TStrings itself.
bool IsStringsProperty(const classes::TPropInfo& prop) {
  const classes::TTypeInfo& t = *prop.PropType;
  return t.Kind == classes::TTypeKind::Class && t.ClassType &&
         t.ClassType()->InheritsFrom(classes::TStrings::ClassInfo());
}
}  // namespace

KW_IMPLEMENT_CLASS(TStringsPropertyEditor)

TStringsPropertyEditor::TStringsPropertyEditor() = default;

vcl::TPropertyAttributes TStringsPropertyEditor::GetAttributes() const {
  vcl::TPropertyAttributes a{vcl::paDialog, vcl::paMultiSelect, vcl::paReadOnly};
  return a;
}

rtl::AnsiString TStringsPropertyEditor::GetValue() const {
  return "(TStrings)";
}

// Edits a copy of the first selected component's lines, so Cancel leaves all of them as they were.
// OK passes the same lines to each selected component's setter, which also evens out lists that
// differed before.
void TStringsPropertyEditor::Edit() {
  auto* current = dynamic_cast<classes::TStrings*>(GetPropInfo()->GetObj(GetInstance(0)));
  if (!current || !GetPropInfo()->SetObj) return;
  classes::TStringList lines;
  lines.Assign(current);
  classes::TComponent* owner = GetComponent(0);
  if (!EditLines(lines, owner ? owner->Name() + "." + GetName() : GetName())) return;
  for (int i = 0; i < PropCount(); ++i) GetPropInfoOf(i)->SetObj(GetInstance(i), &lines);
  Modified();
}

KW_IMPLEMENT_CLASS(TColorPropertyEditor)

TColorPropertyEditor::TColorPropertyEditor() = default;

vcl::TPropertyAttributes TColorPropertyEditor::GetAttributes() const {
  vcl::TPropertyAttributes a = TPropertyEditor::GetAttributes();
  if (HasStandardDialog(TStandardDialog::Color)) a.Include(vcl::paDialog);
  return a;
}

void TColorPropertyEditor::Edit() {
  auto color = static_cast<vcl::TColor>(GetOrdValue());
  // The colour goes back to the property only when the dialog was accepted; a cancelled dialog
  // sets nothing, even to the same value.
  if (ChooseColor(color)) SetOrdValue(color);
}

KW_IMPLEMENT_CLASS(TFontPropertyEditor)

TFontPropertyEditor::TFontPropertyEditor() = default;

vcl::TPropertyAttributes TFontPropertyEditor::GetAttributes() const {
  vcl::TPropertyAttributes a = TPropertyEditor::GetAttributes();
  if (HasStandardDialog(TStandardDialog::Font)) a.Include(vcl::paDialog);
  return a;
}

void TFontPropertyEditor::Edit() {
  auto* current = dynamic_cast<vcl::TFont*>(GetPropInfo()->GetObj(GetInstance(0)));
  if (!current) return;
  vcl::TFont font;
  font.Assign(current);
  if (!ChooseFont(font)) return;
  // Copies the font into the TFont each component already holds instead of calling the property's
  // setter. A component whose property gives no font is passed over.
  for (int i = 0; i < PropCount(); ++i)
    if (auto* own = dynamic_cast<vcl::TFont*>(GetPropInfoOf(i)->GetObj(GetInstance(i)))) own->Assign(&font);
  Modified();
}

KW_IMPLEMENT_CLASS(TPicturePropertyEditor)

TPicturePropertyEditor::TPicturePropertyEditor() = default;

vcl::TPropertyAttributes TPicturePropertyEditor::GetAttributes() const {
  vcl::TPropertyAttributes a{vcl::paMultiSelect};
  if (HasStandardDialog(TStandardDialog::Picture)) a.Include(vcl::paDialog);
  return a;
}

// Looks at the first selected component alone, so a multiple selection shows that one's picture
// even where the others differ.
rtl::AnsiString TPicturePropertyEditor::GetValue() const {
  auto* picture = dynamic_cast<vcl::TPicture*>(GetPropInfo()->GetObj(GetInstance(0)));
  if (!picture || picture->Empty()) return "(None)";
  return "(" + picture->GraphicClassName() + ")";
}

void TPicturePropertyEditor::SetValue(const rtl::AnsiString& value) {
  rtl::AnsiString text = rtl::Trim(value);
  // Blank text and "(none)" in any letter case get through and clear the picture. Any other text
  // raises before a component is touched, including a shown value such as "(TBitmap)".
  if (!text.empty() && !rtl::SameText(text, "(None)")) throw vcl::EPropertyError("Invalid property value");
  vcl::TPicture none;
  SetPicture(none);
}

void TPicturePropertyEditor::Edit() {
  rtl::AnsiString fileName;
  if (!ChoosePictureFile(fileName)) return;
  // Read whole before anything changes: a file that is no picture leaves every one as it was.
  vcl::TPicture loaded;
  loaded.LoadFromFile(fileName);
  SetPicture(loaded);
}

void TPicturePropertyEditor::SetPicture(vcl::TPicture& picture) {
  for (int i = 0; i < PropCount(); ++i) {
    const classes::TPropInfo* prop = GetPropInfoOf(i);
    // The route is chosen for each component: the property's setter when it has one, otherwise a
    // copy into the picture the component holds. With neither, the component is skipped.
    if (prop->SetObj)
      prop->SetObj(GetInstance(i), &picture);
    else if (auto* own = dynamic_cast<vcl::TPicture*>(prop->GetObj(GetInstance(i))))
      own->Assign(&picture);
  }
  Modified();
}

std::shared_ptr<vcl::TPropertyEditor> InspectorEditorFor(std::unique_ptr<vcl::TPropertyEditor> standard,
                                                         const std::vector<classes::TComponent*>& selection) {
  const classes::TPropInfo* prop = standard->GetPropInfo();
  const vcl::TPropertyEditor& given = *standard;
  // Compares the exact dynamic type, reached through the reference. An editor of any derived class
  // is more specific than the plain one and is handed back untouched; only a plain TPropertyEditor
  // may be replaced below.
  if (typeid(given) != typeid(vcl::TPropertyEditor)) return std::shared_ptr<vcl::TPropertyEditor>(std::move(standard));
  const classes::TTypeInfo& t = *prop->PropType;
  std::shared_ptr<vcl::TPropertyEditor> editor;
  // Lists, fonts and pictures are told by their class. A colour is an Integer type like many
  // others, so it is recognised by its conversion function being vcl::ColorToIdent.
  if (IsStringsProperty(*prop))
    editor = std::make_shared<TStringsPropertyEditor>();
  else if (t.Kind == classes::TTypeKind::Integer && t.IntToIdent == &vcl::ColorToIdent)
    editor = std::make_shared<TColorPropertyEditor>();
  else if (t.Kind == classes::TTypeKind::Class && t.ClassType && t.ClassType()->InheritsFrom(vcl::TFont::ClassInfo()))
    editor = std::make_shared<TFontPropertyEditor>();
  else if (t.Kind == classes::TTypeKind::Class && t.ClassType &&
           t.ClassType()->InheritsFrom(vcl::TPicture::ClassInfo()))
    editor = std::make_shared<TPicturePropertyEditor>();
  else
    return std::shared_ptr<vcl::TPropertyEditor>(std::move(standard));
  // The replacement starts without a property, so it must be given the selection and property here
  // before anyone asks it for a value.
  editor->Initialize(selection, prop);
  return editor;
}

bool EditLines(classes::TStrings& lines, const rtl::AnsiString& caption) {
  auto form = std::make_unique<vcl::TForm>(nullptr);
  form->SetBorderStyle(vcl::TFormBorderStyle::bsDialog);
  form->SetPosition(vcl::poScreenCenter);
  form->SetCaption(caption);
  form->SetColor(vcl::clBtnFace);
  form->SetClientWidth(336);
  form->SetClientHeight(216);
  // The form is the owner of the memo and the buttons, so they are freed with it on either return
  // and need no delete here.
  auto* memo = new vcl::TMemo(form.get());
  memo->SetName("Memo");
  memo->SetParent(form.get());
  memo->SetBounds(8, 8, 320, 164);
  memo->SetScrollBars(vcl::ssVertical);
  memo->SetWordWrap(false);
  // The memo works on its own copy of the lines; they are copied back at the end only after OK, so
  // `lines` is unchanged when this answers false.
  memo->Lines()->Assign(&lines);
  memo->SetTabOrder(0);
  struct EditorButton {
    const char* Caption;
    vcl::TModalResult Result;
    int Left;
  };
  // The memo has tab order 0, so OK gets 1 and Cancel gets 2.
  int order = 1;
  for (EditorButton b : {EditorButton{"OK", vcl::mrOk, 172}, EditorButton{"Cancel", vcl::mrCancel, 254}}) {
    auto* button = new vcl::TButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(b.Left, 182, 75, 25);
    button->SetCaption(b.Caption);
    button->SetModalResult(b.Result);
    button->SetCancel(b.Result == vcl::mrCancel);
    button->SetTabOrder(order++);
  }
  form->SetActiveControl(memo);
  if (form->ShowModal() != vcl::mrOk) return false;
  lines.Assign(memo->Lines());
  return true;
}

}  // namespace designer
