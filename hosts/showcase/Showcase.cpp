// The showcase form.
#include "Showcase.h"

#include <filesystem>
#include <iostream>

namespace showcase {

using rtl::AnsiString;
using rtl::Format;
using namespace rtl::literals;

// Creates a control that the form owns, so it is freed with the form and callers must not delete
// the pointer they get back. The parent is separate from the owner: it decides where the control
// shows, and the coordinates are relative to it.
template <class C>
C* TShowcase::Add(vcl::TWinControl* parent, int left, int top, int width, int height) {
  auto* c = new C(this);
  c->SetBounds(left, top, width, height);
  c->SetParent(parent);
  return c;
}

// Takes only a position, unlike Add, and leaves the label's width and height alone. The form owns
// the label here too, so most callers ignore the result and keep it only where the text changes
// later.
vcl::TLabel* TShowcase::Caption(vcl::TWinControl* parent, int left, int top, const AnsiString& text) {
  auto* label = new vcl::TLabel(this);
  label->SetLeft(left);
  label->SetTop(top);
  label->SetCaption(text);
  label->SetParent(parent);
  return label;
}

TRelojX::TRelojX(classes::TComponent* owner) : TOleControl(owner) {
  // A virtual call made while the base constructor runs would not reach this class's
  // InitControlData. By the time this body runs, it does.
  CreateControl();
}

void TRelojX::InitControlData(activex::TControlData& data) {
  com::CLSID clsid{};
  const rtl::WideString progID = rtl::AnsiToWide("ClockPane.RelojX");
  // The class id is looked up at run time, so a failed lookup ends construction. The message
  // carries the ProgID because AddActiveXControls prints it as the reason for leaving the clock
  // out.
  if (com::FAILED(com::CLSIDFromProgID(progID.c_str(), &clsid)))
    throw com::EOleSysError("Clase no registrada: ClockPane.RelojX", com::REGDB_E_CLASSNOTREG);
  data.ClassID = clsid;
  data.EventIID = com::ParseGUID("{5FCADFD4-6281-11D2-ADB9-00C0DF803B5F}");  // the clock's events
}

// The sample sound, kwshowcase.wav beside the program.
AnsiString TShowcase::SampleSound() {
  std::error_code ec;
  // The error code overload does not throw. If the link cannot be read, exe is empty and the
  // result is the bare file name, relative to the current directory.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return rtl::Utf8ToAnsi((exe.parent_path() / "kwshowcase.wav").string());
}

TShowcase::TShowcase(classes::TComponent* owner, const AnsiString& fileName) : TForm(owner) {
  SetCaption("WidgetKit: escaparate de componentes"_ansi);
  SetBorderStyle(vcl::TFormBorderStyle::bsSingle);
  SetPosition(vcl::poScreenCenter);
  SetClientWidth(640);
  // The panels stack with gaps of 8: they end at 220, 336, 472 and 520, and a last margin of 8
  // gives 528. AddActiveXControls puts its panel at that same 528, so a change of height here must
  // be carried over there.
  SetClientHeight(528);

  // The odometers.
  auto* odometros = Add<vcl::TPanel>(this, 8, 8, 624, 212);
  odometros->SetBevelOuter(vcl::bvLowered);
  Caption(odometros, 16, 10, "TOdometro: BorderStyle = bsSingle");
  odometro_ = Add<Odometro::TOdometro>(odometros, 16, 28, 288, 48);
  odometro_->SetNumDigits(6);
  Caption(odometros, 320, 10, "TOdometro2: Style = [osBorder, osSeparator]");
  odometro2_ = Add<Odometro2::TOdometro2>(odometros, 320, 28, 288, 48);
  odometro2_->SetStyle({Odometro2::osBorder, Odometro2::osSeparator});
  odometro2_->Brush()->SetColor(vcl::clBlack);
  odometro2_->Font()->SetColor(vcl::clLime);
  odometro2_->Pen()->SetColor(vcl::clGreen);
  // Left empty, as is mes4_ below, because Tick writes the month into both.
  mes3_ = Caption(odometros, 16, 92, "");
  odometro3_ = Add<Odometro3::TOdometro3>(odometros, 16, 110, 288, 48);
  odometro3_->Brush()->SetColor(vcl::clNavy);
  odometro3_->Font()->SetColor(vcl::clWhite);
  odometro3_->Pen()->SetColor(vcl::clSilver);
  mes4_ = Caption(odometros, 320, 92, "");
  odometro4_ = Add<Odometro4::TOdometro4>(odometros, 320, 110, 288, 48);
  odometro4_->SetStyle({Odometro4::osBorder, Odometro4::osZeroes});
  odometro4_->Brush()->SetColor(vcl::clYellow);
  odometro4_->Font()->SetColor(vcl::clMaroon);
  odometro4_->Pen()->SetWidth(2);
  contar_ = Add<vcl::TCheckBox>(odometros, 16, 178, 200, 17);
  contar_->SetCaption("&Contar con el temporizador");
  // Checked before the handler is attached, so this cannot run ToggleCounting, which uses timer_,
  // and that is not created until near the end of the constructor.
  contar_->SetChecked(true);
  contar_->SetOnClick(classes::TNotifyEvent(this, &TShowcase::ToggleCounting));

  // The buttons.
  auto* botones = Add<vcl::TPanel>(this, 8, 228, 624, 108);
  botones->SetBevelOuter(vcl::bvLowered);
  Caption(botones, 16, 8, "TRoundButton");
  auto* redondo = Add<RoundButton::TRoundButton>(botones, 16, 26, 75, 75);
  // CountClick shows this name after the count, as in "Clics: 1 (Redondo)". Names must be unique
  // among the components the form owns.
  redondo->SetName("Redondo");
  redondo->SetCaption("&Redondo");
  redondo->SetOnClick(classes::TNotifyEvent(this, &TShowcase::CountClick));
  auto* aceptar = Add<RoundButton::TRoundButton>(botones, 104, 44, 150, 40);
  aceptar->SetName("Aceptar");
  aceptar->SetCaption("&Aceptar");
  aceptar->SetDefault(true);
  aceptar->SetOnClick(classes::TNotifyEvent(this, &TShowcase::CountClick));
  Caption(botones, 280, 8, "TBeepButton");
  auto* pitido = Add<BeepButton::TBeepButton>(botones, 280, 50, 100, 25);
  pitido->SetName("Pitido");
  pitido->SetCaption("&Pitido");
  pitido->SetOnClick(classes::TNotifyEvent(this, &TShowcase::CountClick));
  auto* mudo = Add<BeepButton::TBeepButton>(botones, 392, 50, 100, 25);
  mudo->SetName("Mudo");
  mudo->SetCaption("&Mudo");
  mudo->SetBeepEnabled(false);
  mudo->SetOnClick(classes::TNotifyEvent(this, &TShowcase::CountClick));
  clics_ = Caption(botones, 504, 56, "Clics: 0");

  // The file-size probe.
  auto* sondaPanel = Add<vcl::TPanel>(this, 8, 344, 624, 128);
  sondaPanel->SetBevelOuter(vcl::bvLowered);
  Caption(sondaPanel, 16, 8, "TTamanoArchivo3: tamaño y primeros bytes de un archivo"_ansi);
  Caption(sondaPanel, 16, 35, "&Archivo:");
  archivo_ = Add<vcl::TEdit>(sondaPanel, 72, 31, 440, 21);
  archivo_->SetText(fileName);
  auto* medir = Add<vcl::TButton>(sondaPanel, 524, 29, 84, 25);
  medir->SetName("Medir");
  medir->SetCaption("M&edir");
  medir->SetOnClick(classes::TNotifyEvent(this, &TShowcase::Measure));
  tamano_ = Caption(sondaPanel, 16, 66, "Tamaño: (sin medir)"_ansi);
  primeros_ = Caption(sondaPanel, 16, 90, "");
  // The probe has an owner but no parent, since it does the measuring and the labels above show
  // the results. Nothing is measured until Medir is clicked.
  sonda_ = new TamanoArchivo3::TTamanoArchivo3(this);

  // The media player on the sample sound built beside the program; without it the player
  // stays closed and its buttons disabled.
  auto* reproductor = Add<vcl::TPanel>(this, 8, 480, 624, 40);
  reproductor->SetBevelOuter(vcl::bvLowered);
  Caption(reproductor, 16, 13, "TMediaPlayer2:");
  player_ = Add<mplayer2::TMediaPlayer2>(reproductor, 120, 5, 253, 30);
  player_->SetFileName(SampleSound());
  try {
    player_->Open();
  } catch (const std::exception&) {
  }

  AddActiveXControls();

  timer_ = new vcl::TTimer(this);
  timer_->SetInterval(100);
  timer_->SetOnTimer(classes::TNotifyEvent(this, &TShowcase::Tick));
  // A first count by hand fills the month captions and moves the odometers off zero before the
  // timer fires. It has to follow the creation of all four odometers and both labels.
  Tick(nullptr);
}

// The hosted controls whose servers are registered, in a panel below the others that the form
// grows for. Those missing are told in one line on standard error.
void TShowcase::AddActiveXControls() {
  std::string missing;
  // Joins the reasons with "; ", so two missing controls still make a single line.
  auto tell = [&missing](const char* what, const std::exception& e) {
    missing += (missing.empty() ? "" : "; ") + std::string(what) + " (" + e.what() + ")";
  };
  // Both controls are made without an owner and before any panel exists. The form therefore grows
  // only when at least one was created, and one failing does not stop the other.
  std::unique_ptr<DiscPushHost_TLB::TRoundButtonX> redondo;
  std::unique_ptr<TRelojX> reloj;
  try {
    redondo = std::make_unique<DiscPushHost_TLB::TRoundButtonX>(nullptr);
  } catch (const std::exception& e) {
    tell("TRoundButtonX", e);
  }
  try {
    reloj = std::make_unique<TRelojX>(nullptr);
  } catch (const std::exception& e) {
    tell("RelojX", e);
  }
  if (!missing.empty()) std::cerr << "kwshowcase: ActiveX controls left out: " << missing << "\n";
  if (!redondo && !reloj) return;

  // The added 132 is the panel's 124 plus a margin of 8, taking the form from 528 to 660.
  SetClientHeight(ClientHeight() + 132);
  auto* panel = Add<vcl::TPanel>(this, 8, 528, 624, 124);
  panel->SetBevelOuter(vcl::bvLowered);
  if (redondo) {
    Caption(panel, 16, 8, "TRoundButtonX (ActiveX)");
    // Ownership passes from the smart pointer to the form: after release, InsertComponent makes
    // the form the owner that frees the control.
    redondoX_ = redondo.release();
    InsertComponent(redondoX_);
    redondoX_->SetName("RedondoX");
    redondoX_->SetBounds(16, 26, 90, 90);
    redondoX_->SetParent(panel);
    redondoX_->SetCaption("&ActiveX");
    redondoX_->SetOnClick(classes::TNotifyEvent(this, &TShowcase::CountClick));
  }
  if (reloj) {
    Caption(panel, 200, 8, "ClockPane.RelojX (ActiveX)");
    reloj_ = reloj.release();
    InsertComponent(reloj_);
    reloj_->SetName("Reloj");
    reloj_->SetBounds(200, 26, 306, 90);
    reloj_->SetParent(panel);
  }
}

void TShowcase::Tick(classes::TObject*) {
  ++ticks_;
  odometro_->SetValue(ticks_);
  odometro2_->SetValue(ticks_ * 7);
  // Each month of the monthly odometers has its own count; the month shown moves every second.
  int month = 1 + (ticks_ / 10) % 12;
  // This adds one to the month's own stored count, while odometro4_ below takes its value from the
  // overall tick count.
  odometro3_->SetValue(month, odometro3_->Value(month) + 1);
  odometro3_->SetIndex(Odometro3::TMonth(month));
  odometro4_->SetValue(month, ticks_ * 3);
  odometro4_->SetIndex(Odometro4::TMonth(month));
  mes3_->SetCaption(Format("TOdometro3: mes %d (Index)", month));
  mes4_->SetCaption(Format("TOdometro4: mes %d, Style = [osBorder, osZeroes]", month));
}

void TShowcase::Measure(classes::TObject*) {
  // Must come first: the size and first bytes read below belong to the file named here. A negative
  // size means that it could not be read.
  sonda_->ObtenerTamano(archivo_->Text());
  if (sonda_->Tamano() < 0) {
    tamano_->SetCaption("Tamaño: no se puede leer el archivo"_ansi);
    primeros_->SetCaption("");
    return;
  }
  tamano_->SetCaption(Format("Tamaño: %d bytes"_ansi, sonda_->Tamano()));
  AnsiString first = sonda_->LeePrimerosBytes();
  // Cuts at the first line end of either kind: "primera\nsegunda\n" is cut at index 7, leaving
  // "primera". With no line end, everything that was read is shown.
  std::size_t end = first.find_first_of("\r\n");
  if (end != AnsiString::npos) first.resize(end);
  primeros_->SetCaption("Primera línea: "_ansi + first);
}

void TShowcase::CountClick(classes::TObject* sender) {
  ++clicks_;
  // A null sender, or one that is not a control, still counts and shows empty parentheses.
  auto* c = dynamic_cast<vcl::TControl*>(sender);
  clics_->SetCaption(Format("Clics: %d (%s)", clicks_, c ? c->Name() : AnsiString()));
}

void TShowcase::ToggleCounting(classes::TObject*) {
  // Unchecking pauses the count without resetting it, because ticks_ changes only in Tick.
  timer_->SetEnabled(contar_->Checked());
}

}  // namespace showcase
