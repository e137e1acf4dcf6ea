// TMaskEdit: the edit mask parsed into places, typing and erasing kept to them, and the
// text with or without its literals.
#include "vcl/Mask.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "vcl/DesignIntf.h"
#include "vcl/Menus.h"
#include "win/Sound.h"

namespace vcl {

// Keeps the text of an edit field to a pattern by turning the mask into a list of places, one for
// each character shown, each either a fixed literal or a kind of character to be typed. The shown
// text and that list are indexed together, so text of another length goes through Format before it
// is edited. Typing and erasing change a copy of the shown text and put it back through Show. Text
// set in another way is laid out when CM_TEXTCHANGED arrives, and formatting_ keeps that step from
// answering the field's own writes.
KW_IMPLEMENT_CLASS(TMaskEdit)

void TMaskEdit::Publish(classes::Published<TMaskEdit>& p) {
  p.Property("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask).Before("Enabled");
}

TMaskEdit::TMaskEdit(classes::TComponent* owner) : TEdit(owner) {}

void TMaskEdit::SetEditMask(const AnsiString& mask) {
  // The text is read before the places change, because GetText needs the old places to drop
  // literals and turn blanks into spaces.
  AnsiString text = IsMasked() ? GetText() : TWinControl::GetText();
  editMask_ = mask;
  places_.clear();
  saveLiterals_ = true;
  blank_ = '_';
  // The mask runs to the first ';' that is not escaped; then the two settings.
  std::size_t end = 0;
  // An escaped character is stepped over with its backslash, so an escaped semicolon does not end
  // the mask. A backslash at the very end leaves end one past the size, which the min below brings
  // back.
  for (; end < mask.size() && mask[end] != ';'; ++end)
    if (mask[end] == '\\') ++end;
  end = std::min(end, mask.size());
  std::string_view rest = std::string_view(mask).substr(end);
  if (!rest.empty()) rest.remove_prefix(1);
  // For "!99/99/0000;1;_" rest is now "1;_": literals are kept, the next semicolon is at 1 and the
  // blank is the character at 2. Settings left out keep the defaults set above.
  if (!rest.empty()) {
    saveLiterals_ = rest[0] != '0';
    std::size_t semi = rest.find(';');
    if (semi != std::string_view::npos && semi + 1 < rest.size()) blank_ = rest[semi + 1];
  }
  int caseMode = 0;
  for (std::size_t i = 0; i < end; ++i) {
    char c = mask[i];
    Place place;
    switch (c) {
      // A mark that makes no place leaves by continue; a break would push an empty literal and
      // shift the places after it by one.
      case '!':
        continue;
      case '>':
        if (i + 1 < end && mask[i + 1] == '<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = 1;
        }
        continue;
      case '<':
        caseMode = -1;
        continue;
      case '\\':
        if (++i >= end) continue;
        place.literal = mask[i];
        break;
      case 'L':
      case 'l':
      case 'A':
      case 'a':
      case 'C':
      case 'c':
      case '0':
      case '9':
      case '#':
        place.kind = c;
        place.caseMode = caseMode;
        break;
      case '_':
        place.literal = ' ';
        break;
      default:
        place.literal = c;
        break;
    }
    places_.push_back(place);
  }
  if (!ComponentState().Contains(classes::csReading)) SetText(Format(text));
}

// Besides answering, it writes the upper or lower case form back into c, so a caller stores c
// after the call, not the character it started from. A literal has kind 0 and takes nothing.
bool TMaskEdit::Accepts(const Place& p, char& c) const {
  auto u = static_cast<unsigned char>(c);
  // Bytes from 0xC0 up count as letters even where isalpha, which depends on the C locale, says
  // no.
  bool letter = std::isalpha(u) || u >= 0xC0;
  bool ok = false;
  switch (p.kind) {
    case 'L':
    case 'l':
      ok = letter;
      break;
    case 'A':
    case 'a':
      ok = letter || std::isdigit(u);
      break;
    case 'C':
    case 'c':
      ok = u >= 32;
      break;
    case '0':
    case '9':
      ok = std::isdigit(u);
      break;
    case '#':
      ok = std::isdigit(u) || c == '+' || c == '-';
      break;
    default:
      break;
  }
  if (ok && p.caseMode > 0) c = static_cast<char>(std::toupper(u));
  if (ok && p.caseMode < 0) c = static_cast<char>(std::tolower(u));
  return ok;
}

AnsiString TMaskEdit::Format(const AnsiString& text) const {
  AnsiString out;
  // Equal length is the only sign of a laid out text. With the mask 99/99, "12/34" has five
  // characters and is matched place for place, while "1234" has four and is spread out by the
  // second loop.
  if (text.size() == places_.size()) {
    // Laid out already (what the field shows, or Text with its literals).
    for (std::size_t i = 0; i < places_.size(); ++i) {
      char c = text[i];
      out += places_[i].kind == 0                                  ? places_[i].literal
             : (c != blank_ && c != ' ' && Accepts(places_[i], c)) ? c
                                                                   : blank_;
    }
    return out;
  }
  std::size_t from = 0;
  for (const Place& p : places_) {
    if (p.kind == 0) {
      out += p.literal;
      continue;
    }
    char c = blank_;
    // A character the place refuses is used up and dropped. With 99/99, "1-2" puts 1 in the first
    // place, skips the dash, puts 2 in the second and gives "12/__".
    while (from < text.size()) {
      char t = text[from++];
      if (t != ' ' && Accepts(p, t)) {
        c = t;
        break;
      }
    }
    out += c;
  }
  return out;
}

AnsiString TMaskEdit::EditText() const {
  return TWinControl::GetText();
}

AnsiString TMaskEdit::GetText() const {
  AnsiString shown = TWinControl::GetText();
  if (!IsMasked() || shown.size() != places_.size()) return shown;
  AnsiString out;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (places_[i].kind == 0) {
      // Without saved literals, a shown "12/__" is returned as "12" and two spaces, so empty
      // places still hold their position.
      if (saveLiterals_) out += shown[i];
      continue;
    }
    out += shown[i] == blank_ ? ' ' : shown[i];
  }
  return out;
}

void TMaskEdit::ValidateEdit() const {
  AnsiString shown = TWinControl::GetText();
  for (std::size_t i = 0; i < places_.size() && i < shown.size(); ++i) {
    char kind = places_[i].kind;
    bool required = kind == 'L' || kind == 'A' || kind == 'C' || kind == '0';
    if (required && shown[i] == blank_) throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
  }
}

// The search includes from itself, while PreviousEditable starts one below it. With 99/99, next
// from 2 is 3 and previous from 3 is 1, so both pass over the slash; -1 means there is none.
int TMaskEdit::NextEditable(int from) const {
  for (int i = std::max(from, 0); i < static_cast<int>(places_.size()); ++i)
    if (places_[static_cast<std::size_t>(i)].kind) return i;
  return -1;
}

int TMaskEdit::PreviousEditable(int from) const {
  for (int i = std::min(from, static_cast<int>(places_.size())) - 1; i >= 0; --i)
    if (places_[static_cast<std::size_t>(i)].kind) return i;
  return -1;
}

void TMaskEdit::Selection(int& start, int& end) {
  win::DWORD s = 0, e = 0;
  Perform(win::EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}

void TMaskEdit::Show(const AnsiString& text, int caret) {
  formatting_ = true;
  SetText(text);
  formatting_ = false;
  // The caret is set after the text, because replacing the text can move it.
  Perform(win::EM_SETSEL, static_cast<WPARAM>(caret), caret);
  Change();
}

// A typed character: it goes to the next place that is not a literal, if the mask takes it
// there; answers whether it was taken.
bool TMaskEdit::Typed(char c) {
  int start, end;
  Selection(start, end);
  AnsiString shown = EditText();
  if (shown.size() != places_.size()) shown = Format(shown);
  // The selection is blanked in the local copy only, so a refused character leaves the field and
  // its selection as they were.
  for (int i = start; i < end && i < static_cast<int>(shown.size()); ++i)
    if (places_[static_cast<std::size_t>(i)].kind) shown[static_cast<std::size_t>(i)] = blank_;
  int at = NextEditable(start);
  if (at < 0 || !Accepts(places_[static_cast<std::size_t>(at)], c)) return false;
  shown[static_cast<std::size_t>(at)] = c;
  int next = NextEditable(at + 1);
  Show(shown, next < 0 ? at + 1 : next);
  return true;
}

void TMaskEdit::Erase(bool backwards) {
  int start, end;
  Selection(start, end);
  AnsiString shown = EditText();
  if (shown.size() != places_.size()) shown = Format(shown);
  // With no selection a single editable place is cleared and the caret goes to it, so repeated
  // Backspace walks left over the literals.
  if (start == end) {
    int at = backwards ? PreviousEditable(start) : NextEditable(start);
    if (at < 0) return;
    start = at;
    end = at + 1;
  }
  for (int i = start; i < end && i < static_cast<int>(shown.size()); ++i)
    if (places_[static_cast<std::size_t>(i)].kind) shown[static_cast<std::size_t>(i)] = blank_;
  Show(shown, start);
}

void TMaskEdit::Dispatch(TMessage& m) {
  if (IsMasked() && !ReadOnly()) {
    switch (m.Msg) {
      case win::WM_CHAR: {
        // A mask places Windows-1252 characters: one the code page lacks is its '?'.
        unsigned char key = win::AnsiCharOf(m.WParam);
        if (!DoKeyPress(key)) return;
        if (key == '\b') {
          Erase(true);
          return;
        }
        if (key < 32) break;  // Enter, Escape, Ctrl+letters: the field's or the form's
        // A refused character does not reach TEdit, which would insert it and push the later
        // characters out of their places.
        if (!Typed(static_cast<char>(key))) win::MessageBeep(0);
        return;
      }
      case win::WM_KEYDOWN:
        if (m.WParam == win::VK_DELETE) {
          // OnKeyDown may take the key; the field itself must not delete (places stay).
          uint16_t key = win::VK_DELETE;
          if (OnKeyDown()) OnKeyDown()(this, key, {});
          if (key == win::VK_DELETE) Erase(false);
          return;
        }
        break;
      case CM_TEXTCHANGED:
        // Text set by the program (or a form file) is laid out as the mask says.
        if (!formatting_) {
          AnsiString shown = TWinControl::GetText();
          AnsiString laid = Format(shown);
          if (laid != shown) {
            formatting_ = true;
            SetText(laid);
            formatting_ = false;
            // The SetText above brings its own CM_TEXTCHANGED, which goes on to TEdit because
            // formatting_ is set; passing this one on as well would report the change twice.
            return;
          }
        }
        break;
      default:
        break;
    }
  }
  TEdit::Dispatch(m);
}

namespace {
[[maybe_unused]] const bool kMaskRegistered = (classes::RegisterClass(TMaskEdit::ClassInfo()), true);
}  // namespace

void RegisterMask() {
  static std::once_flag once;
  std::call_once(once, [] {
    classes::RegisterClass(TMaskEdit::ClassInfo());
    RegisterComponents("Additional", {&TMaskEdit::ClassInfo()});
  });
}

}  // namespace vcl
