// Active forms: a form made into an ActiveX control (TCustomActiveForm, TActiveForm), the
// control object that wraps one (TActiveFormControl), its factory, and the reading of a form's
// stored layout from the module's resources.
#include "activex/AxCtrlsParts.h"
#include "classes/Streaming.h"
#include "rtl/Resources.h"
#include "rtl/SysUtils.h"
#include "vcl/Buttons.h"
#include "win/Window.h"

namespace activex {

// The resource is looked up by the form's runtime class name, so a derived form class needs a
// resource of its own. The parsed text comes from data, which stays in scope until ReadComponent
// has returned.
void ReadStoredForm(classes::TComponent* form, rtl::HMODULE module) {
  vcl::RegisterStandardClasses();
  // The lookup first keeps a second form read in the same process from registering the class
  // again.
  if (!classes::GetClass("TSpeedButton")) classes::RegisterClass(vcl::TSpeedButton::ClassInfo());
  const AnsiString name = rtl::UpperCase(form->ClassName());
  rtl::ResourceData data = rtl::LoadResource(module, "RCDATA", std::string_view(name.data(), name.size()));
  classes::ReadComponent(form, classes::ParseDfm(data.View()));
}

// ---- active forms -------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomActiveForm)
KW_IMPLEMENT_CLASS(TActiveForm)

TCustomActiveForm::TCustomActiveForm(classes::TComponent* owner) : vcl::TForm(owner) {
  SetBorderStyle(vcl::TFormBorderStyle::bsNone);
}

void TCustomActiveForm::SetAxBorderStyle(TActiveFormBorderStyle s) {
  if (s == axBorderStyle_) return;
  axBorderStyle_ = s;
  Invalidate();
}

// Style and ExStyle are assigned after the base call, so nothing the base chose for a top-level
// form survives. The parent is the reflector handle that InitializeControl passed to
// SetParentWindow.
void TCustomActiveForm::CreateParams(vcl::TCreateParams& params) {
  vcl::TForm::CreateParams(params);
  params.Style = win::WS_CHILD | win::WS_CLIPCHILDREN | win::WS_CLIPSIBLINGS | (Visible() ? win::WS_VISIBLE : 0);
  if (axBorderStyle_ == afbSingle) params.Style |= win::WS_BORDER;
  params.ExStyle = 0;
  params.X = Left();
  params.Y = Top();
  params.WndParent = ParentWindow();
}

void TCustomActiveForm::Publish(classes::Published<TCustomActiveForm>& p) {
  p.Property("AxBorderStyle", &TCustomActiveForm::AxBorderStyle, &TCustomActiveForm::SetAxBorderStyle).Default(afbNone);
}

// The form is asked first, so its own dual interface wins over an entry of the base class. Form()
// is null until Initialize has created the form and again once the destructor has deleted it.
void* TActiveFormControl::GetInterfaceEntry(REFIID iid) {
  if (Form()) {
    if (auto* f = dynamic_cast<TActiveFormFactory*>(Factory()))
      if (void* entry = f->FormInterface(Form(), iid)) return entry;
  }
  return TActiveXControl::GetInterfaceEntry(iid);
}

void TActiveFormControl::EventSinkChanged(IUnknown* sink) {
  if (Form()) Form()->EventSinkChanged(sink);
}

void TActiveFormControl::DefinePropertyPages(const TDefinePropertyPage& define) {
  if (Form()) Form()->DefinePropertyPages(define);
}

// The order matters: the form's IUnknown and IDispatch calls go through its control object, and a
// window made during the form's Initialize must already have the reflector as parent.
void TActiveFormControl::InitializeControl() {
  Form()->SetActiveFormControl(this);
  Form()->SetParentWindow(reflector_->Handle());
  Form()->Initialize();
}

TActiveFormFactory::TActiveFormFactory(TComServer& server, TComClass controlClass, TWinControlClass formClass,
                                       TFormInterface intf, const GUID& classID, int toolboxBitmapID, AnsiString licStr,
                                       DWORD miscStatus, TThreadingModel threadingModel)
    : TActiveXControlFactory(server, controlClass, std::move(formClass), classID, toolboxBitmapID, std::move(licStr),
                             miscStatus, threadingModel),
      intf_(std::move(intf)) {}

}  // namespace activex
