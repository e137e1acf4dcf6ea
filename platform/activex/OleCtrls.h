// The container side of ActiveX controls: TOleControl, a windowed control of the class library
// that hosts one ActiveX control.
//
// A wrapper class (generated per control, such as TRoundButtonX in WidgetKit) derives from
// TOleControl, describes the control in InitControlData (CLSID, event interface, the DISPIDs of
// its events) and calls CreateControl from its constructor: the control is created through the
// registry, given this object as its site (IOleClientSite, IOleInPlaceSite, IOleControlSite,
// ambient properties through IDispatch) and its event sink is connected. When the wrapper's
// window exists the control is activated in place inside it and follows its size. Properties go
// through the control's IDispatch by DISPID with the typed accessors; events come back by
// DISPID to InvokeEvent, which the wrapper maps onto its event fields. The hosted control's
// own state (not the wrapper's ActiveX properties) is saved with the form as binary data
// "ControlData". The hosted control lives as long as the wrapper.
//
// CreateMemoryStream gives an IStream over memory (the runtime's stream on a global memory
// block), for saving a control's state.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "activex/OleCtl.h"
#include "com/ComClient.h"
#include "vcl/Controls.h"

namespace activex {

// A new memory stream holding `bytes`, positioned at its start.
com::ComPtr<IStream> CreateMemoryStream(std::string bytes = {});
// The bytes of a stream made by CreateMemoryStream.
std::string MemoryStreamBytes(IStream* stream);

using TOleEnum = int32_t;

struct TControlData {
  GUID ClassID = com::GUID_NULL;
  GUID EventIID = com::GUID_NULL;
  std::vector<DISPID> EventDispIDs;  // the events the wrapper handles
};

class TOleControl : public vcl::TWinControl {
  KW_CLASS(TOleControl, vcl::TWinControl)
  explicit TOleControl(classes::TComponent* owner);
  // Closes and releases the hosted control (deactivating it first).
  ~TOleControl() override;

  // The hosted control's IDispatch and IUnknown (null before CreateControl).
  IDispatch* ControlDispatch() const { return dispatch_.Get(); }
  IUnknown* OleObject() const { return oleObject_.Get(); }
  // The default interface of the hosted control, queried by IID.
  template <class I>
  com::ComPtr<I> DefaultInterface() const {
    return oleObject_ ? com::ComPtr<IUnknown>(oleObject_.Get()).As<I>() : com::ComPtr<I>();
  }

  // Typed property access by DISPID. Getters raise EOleException / EOleSysError when the
  // control fails the call.
  com::VARIANT_BOOL GetWordBoolProp(DISPID id);
  void SetWordBoolProp(DISPID id, com::VARIANT_BOOL value);
  int16_t GetSmallintProp(DISPID id);
  void SetSmallintProp(DISPID id, int16_t value);
  int32_t GetIntegerProp(DISPID id);
  void SetIntegerProp(DISPID id, int32_t value);
  rtl::WideString GetWideStringProp(DISPID id);
  void SetWideStringProp(DISPID id, const rtl::WideString& value);
  // Enumerations cross as 32-bit integers.
  TOleEnum GetTOleEnumProp(DISPID id) { return GetIntegerProp(id); }
  void SetTOleEnumProp(DISPID id, TOleEnum value) { SetIntegerProp(id, value); }
  // The control's font as a font of the class library, one per DISPID and owned by this
  // control: each call reads it afresh from the control, and a change made to it goes to the
  // control at once (a form file's Font.Name = 'Arial' reaches the control so).
  vcl::TFont* GetTFontProp(DISPID id);
  // The control's font object copied into `font`; `font`'s attributes set on the control.
  void GetTFontProp(DISPID id, vcl::TFont* font);
  void SetTFontProp(DISPID id, vcl::TFont* font);
  // The control's font object itself.
  com::ComPtr<com::IFontDisp> GetIFontDispProp(DISPID id);
  // Any property as a VARIANT (the caller clears it) / from a VARIANT.
  VARIANT GetProperty(DISPID id);
  void SetProperty(DISPID id, const VARIANT& value);

  // The hosted control's state (its persistence) and a state read back into it.
  std::string SaveControlState();
  void LoadControlState(const std::string& bytes);

  void DefineProperties(classes::TFiler& filer) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void PaintTo(gdi::DC& dc, int x, int y) override;

 protected:
  // Describes the control (called once by CreateControl).
  virtual void InitControlData(TControlData& data) = 0;
  // Creates the control through the registry. Raises EOleError "Clase no registrada: {CLSID}"
  // when the class is not registered, EOleSysError for any other failure.
  void CreateControl();
  // An event of the control by DISPID, its arguments in DISPPARAMS order (last first); by-
  // reference arguments may be written. Nothing by default.
  virtual void InvokeEvent(DISPID id, com::DISPPARAMS& params);
  // The window exists: the control is activated in place inside it.
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  class TSite;
  friend class TSite;
  void Activate();
  void Deactivate();
  TControlData data_;
  com::ComPtr<IUnknown> oleObject_;
  com::ComPtr<IDispatch> dispatch_;
  com::ComPtr<IOleObject> ole_;
  com::ComPtr<IConnectionPoint> eventPoint_;
  DWORD eventCookie_ = 0;
  TSite* site_ = nullptr;  // counted; released in the destructor
  bool active_ = false;
  std::map<DISPID, std::unique_ptr<vcl::TFont>> fonts_;  // GetTFontProp's fonts
  bool readingFont_ = false;                             // a font being filled from the control
};

}  // namespace activex
