// The end-to-end design session that the headless and the real-X tests both run, and the
// form file it saves.
#pragma once

#include <sstream>
#include <string>
#include <utility>

namespace design_script {

// The centre of a clickable part that `dump` printed ("part button \"TRoundButton\" (l,t)-(r,b)"),
// as "X Y"; empty when the dump has no such part.
inline std::string PartCentre(const std::string& dump, const std::string& kind, const std::string& text) {
  std::string key = "part " + kind + " \"" + text + "\" (";
  std::size_t at = dump.find(key);
  if (at == std::string::npos) return "";
  int l = 0, t = 0, r = 0, b = 0;
  char c;
  std::istringstream in(dump.substr(at + key.size()));
  if (!(in >> l >> c >> t >> c >> c >> c >> r >> c >> b)) return "";
  return std::to_string((l + r) / 2) + " " + std::to_string((t + b) / 2);
}

// Replaces the first "@NAME@" in a script by `value`.
inline std::string Fill(std::string script, const std::string& name, const std::string& value) {
  std::size_t at = script.find("@" + name + "@");
  if (at != std::string::npos) script.replace(at, name.size() + 2, value);
  return script;
}

// The places of the palette's Kestrelworks tab and of a button on that page, found as a
// script would: by `dump` through `run` (which runs the designer on a script and returns its
// standard output). Either is empty when the dump does not show it.
template <class Run>
std::pair<std::string, std::string> FindOnPalette(Run run, const std::string& cls) {
  std::string tab = PartCentre(run("window kwdesign\ndump\n"), "tab", "Kestrelworks");
  if (tab.empty()) return {};
  return {tab, PartCentre(run("window kwdesign\nclick " + tab + "\ndump\n"), "button", cls)};
}

// A TOdometro4 placed from the palette's search, its NumDigits set in the inspector and its
// Style changed in the style dialog; a TRoundButton placed by its button and a click, dragged,
// sized by a handle and the size undone, then copied and pasted; and the form saved.
inline const char kEndToEnd[] =
    "key Ctrl+P\n"
    "type Odometro4\n"
    "key Enter\n"
    "key F11\n"  // the inspector's search
    "type NumDigits\n"
    "key Enter\n"
    "type 7\n"
    "key Enter\n"
    "key F11\n"
    "type Style\n"
    "key Ctrl+Enter\n"  // the style dialog
    "key Alt+S\n"
    "key Alt+V\n"
    "window kwdesign\n"
    "click @Kestrelworks@\n"  // the package's page
    "click @TRoundButton@\n"  // the palette's button
    "window Form1\n"
    "click 200 200\n"
    "drag 210 210 250 226\n"  // moved by 40, 16
    "drag 314 240 338 256\n"  // the bottom right handle
    "key Ctrl+Z\n"            // the size back
    "key Ctrl+C\n"
    "key Ctrl+V\n"
    "key Ctrl+S\n";

inline const char kEndToEndSaved[] =
    "object Form1: TForm1\n"
    "  Left = 520\n"
    "  Top = 40\n"
    "  Width = 648\n"
    "  Height = 507\n"
    "  Caption = 'Form1'\n"
    "  Color = clBtnFace\n"
    "  Font.Charset = DEFAULT_CHARSET\n"
    "  Font.Color = clWindowText\n"
    "  Font.Height = -11\n"
    "  Font.Name = 'MS Sans Serif'\n"
    "  Font.Style = []\n"
    "  OldCreateOrder = False\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  object Odometro41: TOdometro4\n"
    "    Left = 8\n"
    "    Top = 8\n"
    "    Style = [osBorder, osZeroes]\n"
    "    Font.Charset = DEFAULT_CHARSET\n"
    "    Font.Color = clWindowText\n"
    "    Font.Height = -11\n"
    "    Font.Name = 'MS Sans Serif'\n"
    "    Font.Style = []\n"
    "    NumDigits = 7\n"
    "  end\n"
    "  object RoundButton1: TRoundButton\n"
    "    Left = 240\n"
    "    Top = 216\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'RoundButton1'\n"
    "    TabOrder = 0\n"
    "  end\n"
    "  object RoundButton2: TRoundButton\n"
    "    Left = 248\n"
    "    Top = 224\n"
    "    Width = 75\n"
    "    Height = 25\n"
    "    Caption = 'RoundButton1'\n"
    "    TabOrder = 1\n"
    "  end\n"
    "end\n";

}  // namespace design_script
