// Unit RoundButton: TRoundButton, a push button whose owner-drawn face is an ellipse with a
// bevelled rim, a dotted inner ellipse while it has the focus, and its caption centred on one
// line. Everything else (clicks, Default, Cancel, ModalResult, keys) is TButton's.
//
// The unit is built into more than one module: WidgetKit registers the class on its palette
// (Register, in RoundButtonRegister.cpp); a module that only needs a private copy compiles
// this file alone with KW_ROUNDBUTTON_PRIVATE_COPY defined, so its copy is neither registered
// nor exported and no call can reach the other module's copy.
#pragma once

#include "vcl/StdCtrls.h"
#include "widgetkit/WidgetKitApi.h"

#ifdef KW_ROUNDBUTTON_PRIVATE_COPY
#define ROUNDBUTTON_API
#else
#define ROUNDBUTTON_API WIDGETKIT_API
#endif

namespace RoundButton {

class ROUNDBUTTON_API TRoundButton : public vcl::TButton {
  KW_CLASS(TRoundButton, vcl::TButton)
  // Builds the button, then the canvas it draws with.
  explicit TRoundButton(classes::TComponent* owner);
  // Frees the canvas, then the button.
  ~TRoundButton() override;

  void Dispatch(vcl::TMessage& message) override;

 protected:
  // TButton's parameters with BS_OWNERDRAW: the window is always owner-drawn, default or not.
  void CreateParams(vcl::TCreateParams& params) override;
  // Becoming or ceasing to be the default button only repaints; the window style stays.
  void SetButtonStyle(bool isDefault) override;
  // Answers the measure request with the control's width and height.
  void CNMeasureItem(vcl::TMessage& message);
  // Draws the whole face for the request (every request, whatever its action).
  void CNDrawItem(vcl::TMessage& message);
  // The face, step by step, on a context whose origin is the button's corner.
  void DrawFace(gdi::DC& dc, bool pressed, bool focused);

 private:
  std::unique_ptr<vcl::TCanvas> FCanvas;  // bound to a request's device context while drawing
};

// Puts TRoundButton on the palette page "Kestrelworks".
ROUNDBUTTON_API void Register();

}  // namespace RoundButton
