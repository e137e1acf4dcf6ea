// TRichEdit: a memo whose form file holds a rich text document; the reader of the document's
// plain text and the writer of a document of plain lines.
#include <cctype>
#include <cstdio>

#include "vcl/ComCtrls.h"

namespace vcl {

// ---- rich text -------------------------------------------------------------------------------

namespace {

// Destinations whose text is not the document's (tables, pictures, document information).
bool SkippedDestination(const std::string& word) {
  // The whole control word is compared, case included, so a variant such as "headerl" needs an
  // entry of its own beside "header".
  static const char* const kSkipped[] = {"fonttbl",
                                         "colortbl",
                                         "stylesheet",
                                         "info",
                                         "pict",
                                         "object",
                                         "header",
                                         "footer",
                                         "headerl",
                                         "headerr",
                                         "footerl",
                                         "footerr",
                                         "listtable",
                                         "listoverridetable",
                                         "rsidtbl",
                                         "themedata",
                                         "colorschememapping",
                                         "datastore",
                                         "latentstyles",
                                         "filetbl",
                                         "revtbl",
                                         "xmlnstbl",
                                         "fldinst"};
  for (const char* s : kSkipped)
    if (word == s) return true;
  return false;
}

// State that holds inside one brace group. An opening brace copies the top entry and a closing
// brace drops it, so a change made in a group ends with that group.
struct RtfGroup {
  bool skip = false;
  int uc = 1;  // characters standing in for a \u character after it
};

}  // namespace

// Walks the document once with a stack of group states and sends each character it produces
// through emit. For "{\rtf1 a\par b}" the space after each control word is swallowed as its
// delimiter, and the result is "a\r\nb".
AnsiString RtfToPlainText(const AnsiString& rtf) {
  AnsiString out;
  // The first entry stands for text outside all braces, so stack.back() is valid from the start.
  std::vector<RtfGroup> stack{RtfGroup{}};
  int fallback = 0;  // stand-in characters still to pass over
  auto emit = [&](char c) {
    if (fallback > 0) {
      --fallback;
      return;
    }
    if (!stack.back().skip) out += c;
  };
  std::size_t i = 0, n = rtf.size();
  while (i < n) {
    char c = rtf[i];
    if (c == '{') {
      stack.push_back(stack.back());
      ++i;
      continue;
    }
    if (c == '}') {
      // A surplus closing brace must not remove the base entry, because every later character
      // reads stack.back().
      if (stack.size() > 1) stack.pop_back();
      fallback = 0;
      ++i;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      emit(c);
      ++i;
      continue;
    }
    // A control word or symbol.
    if (++i >= n) break;
    c = rtf[i];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      std::string word;
      while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i]))) word += rtf[i++];
      bool hasParam = false, negative = false;
      long param = 0;
      // The minus belongs to the word only when a digit follows. In "\par-x" it stays in the text,
      // giving a line break and then "-x".
      if (i < n && rtf[i] == '-' && i + 1 < n && std::isdigit(static_cast<unsigned char>(rtf[i + 1])))
        negative = true, ++i;
      while (i < n && std::isdigit(static_cast<unsigned char>(rtf[i]))) {
        hasParam = true;
        // The cap of 1048576 is applied after each digit, so the next multiplication by ten still
        // fits a 32-bit long however many digits follow.
        param = std::min(param * 10 + (rtf[i++] - '0'), 1L << 20);
      }
      if (negative) param = -param;
      // Only one space is the delimiter; a second one is text.
      if (i < n && rtf[i] == ' ') ++i;
      if (word == "par" || word == "line") {
        fallback = 0;
        emit('\r');
        emit('\n');
      } else if (word == "tab") {
        emit('\t');
      } else if (word == "uc" && hasParam) {
        stack.back().uc = int(std::max(0L, param));
      } else if (word == "u" && hasParam) {
        // The parameter is a signed 16-bit number, so code units above 32767 arrive negative:
        // -3913 becomes 61623.
        long cp = param < 0 ? param + 65536 : param;
        int ansi = rtl::CodePointToAnsiChar(char32_t(cp));
        emit(ansi < 0 ? '?' : char(ansi));
        fallback = stack.back().uc;
      } else if (word == "emdash") {
        // The text is an ANSI string, so this and the next few words give the Windows-1252 bytes
        // for their characters.
        emit('\x97');
      } else if (word == "endash") {
        emit('\x96');
      } else if (word == "lquote") {
        emit('\x91');
      } else if (word == "rquote") {
        emit('\x92');
      } else if (word == "ldblquote") {
        emit('\x93');
      } else if (word == "rdblquote") {
        emit('\x94');
      } else if (word == "bullet") {
        emit('\x95');
      } else if (SkippedDestination(word)) {
        // Text is dropped up to the end of this group, nested groups included, since they copy the
        // flag. Words that no branch knows are ignored, and the text after them is kept.
        stack.back().skip = true;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '\'': {
        int value = 0, digits = 0;
        while (digits < 2 && i < n && std::isxdigit(static_cast<unsigned char>(rtf[i]))) {
          char h = char(std::tolower(static_cast<unsigned char>(rtf[i++])));
          // Builds the byte from up to two hex digits: for \'e9, 14 * 16 + 9 = 233. The digits
          // sort below the letters, so one comparison tells them apart.
          value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
          ++digits;
        }
        emit(char(value));
        break;
      }
      case '*':
        stack.back().skip = true;  // an ignorable destination
        break;
      case '~':
        emit('\xA0');
        break;
      case '_':
        emit('-');
        break;
      case '-':
        break;  // an optional hyphen
      // A backslash before a line break is a paragraph break. With CR LF in the source it takes
      // the CR, and the LF is then passed over as a raw line break, so just one break comes out.
      case '\r':
      case '\n':
        emit('\r');
        emit('\n');
        break;
      default:
        emit(c);  // \\, \{, \}
        break;
    }
  }
  // The last paragraph mark ends the text; it starts no line of its own.
  if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
  return out;
}

// Gives one string for the header, one for each line and one for the closing brace. The size is
// written in half points and is at least one point: 10 gives \fs20, and 0 gives \fs2.
std::vector<AnsiString> PlainTextToRtf(const classes::TStrings& lines, const AnsiString& fontName, int fontSize) {
  // Makes a line safe to stand inside the document: RtfToPlainText turns each escape back into the
  // byte it came from, so 0xE9 goes out as \'e9 and returns as 0xE9.
  auto escape = [](const AnsiString& line) {
    AnsiString out;
    for (char ch : line) {
      auto u = static_cast<unsigned char>(ch);
      if (ch == '\\' || ch == '{' || ch == '}') {
        out += '\\';
        out += ch;
      } else if (ch == '\t') {
        // The trailing space ends the control word. Without it a following letter would join the
        // word, as in "\tabb".
        out += "\\tab ";
      } else if (u >= 0x80 || u < 0x20) {
        char hex[8];
        // The unsigned value is passed because a negative char would be sign-extended and print
        // more than two digits.
        std::snprintf(hex, sizeof hex, "\\'%02x", u);
        out += hex;
      } else {
        out += ch;
      }
    }
    return out;
  };
  std::vector<AnsiString> doc;
  // The brace that opens the document stays open here; the last string of the list closes it.
  doc.push_back("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 " + escape(fontName) +
                ";}}");
  AnsiString first = "\\viewkind4\\uc1\\pard\\f0\\fs" + std::to_string(std::max(1, fontSize) * 2) + " ";
  // Only the first paragraph carries the formatting, which holds for those after it. The space at
  // its end delimits the \fs word from the text.
  for (int i = 0; i < lines.Count(); ++i) doc.push_back((i == 0 ? first : AnsiString()) + escape(lines[i]) + "\\par");
  if (lines.Count() == 0) doc.push_back(first + "\\par");
  doc.push_back("}");
  return doc;
}

// ---- TTextAttributes -------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TTextAttributes)

AnsiString TTextAttributes::Name() const {
  // The attributes hold nothing themselves: they read and write the font of the whole control.
  // Without an owner, reads give neutral values and writes are ignored.
  return owner_ ? owner_->Font()->Name() : AnsiString();
}
void TTextAttributes::SetName(const AnsiString& name) {
  if (owner_) owner_->Font()->SetName(name);
}
int32_t TTextAttributes::Size() const {
  return owner_ ? owner_->Font()->Size() : 0;
}
void TTextAttributes::SetSize(int32_t size) {
  if (owner_) owner_->Font()->SetSize(size);
}
TColor TTextAttributes::Color() const {
  return owner_ ? owner_->Font()->Color() : clWindowText;
}
void TTextAttributes::SetColor(TColor color) {
  if (owner_) owner_->Font()->SetColor(color);
}
TFontStyles TTextAttributes::Style() const {
  return owner_ ? owner_->Font()->Style() : TFontStyles{};
}
void TTextAttributes::SetStyle(TFontStyles style) {
  if (owner_) owner_->Font()->SetStyle(style);
}

// ---- TRichEdit -------------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TRichEdit)

TRichEdit::TRichEdit(classes::TComponent* owner)
    : TMemo(owner),
      stored_(std::make_unique<classes::TStringList>()),
      defAttributes_(std::make_unique<TTextAttributes>(this)),
      selAttributes_(std::make_unique<TTextAttributes>(this)) {}

TRichEdit::~TRichEdit() = default;

void TRichEdit::Publish(classes::Published<TRichEdit>& p) {
  p.Property("HideScrollBars", &TRichEdit::HideScrollBars, &TRichEdit::SetHideScrollBars)
      .Default(true)
      .Before("HideSelection");
  // Streaming goes through the stored form, not the visible lines, so a form file keeps the rich
  // text document.
  p.Property("Lines", &TRichEdit::StoredLines, &TRichEdit::SetStoredLines);
  p.Property("PlainText", &TRichEdit::PlainText, &TRichEdit::SetPlainText).Default(false).Before("PopupMenu");
  p.Property("Zoom", &TRichEdit::Zoom, &TRichEdit::SetZoom).Stored(&TRichEdit::ZoomStored).Before("OnChange");
  p.Property("OnSelectionChange", &TRichEdit::OnSelectionChange, &TRichEdit::SetOnSelectionChange);
}

// During a read this returns the list the reader fills. Otherwise it refills that same list at
// each call, so contents seen through an earlier pointer change too.
classes::TStrings* TRichEdit::StoredLines() const {
  auto state = ComponentState();
  if (state.Contains(classes::csLoading) || state.Contains(classes::csReading)) return stored_.get();
  stored_->Clear();
  if (Lines()->Count() == 0) return stored_.get();
  // While the text is what the document gave, the document goes back as it was read, with
  // formatting that the plain text cannot show.
  if (!documentRead_.empty() && Lines()->Text() == textRead_) {
    for (const AnsiString& line : documentRead_) stored_->Add(line);
  } else if (plainText_) {
    stored_->Assign(Lines());
  } else {
    for (const AnsiString& line : PlainTextToRtf(*Lines(), Font()->Name(), Font()->Size())) stored_->Add(line);
  }
  return stored_.get();
}

// While the form is being read the lines are only kept; Loaded converts them at the end. At other
// times they take effect at once.
void TRichEdit::SetStoredLines(classes::TStrings* lines) {
  stored_->Assign(lines);
  auto state = ComponentState();
  if (!state.Contains(classes::csLoading) && !state.Contains(classes::csReading)) TakeStoredLines();
}

void TRichEdit::Loaded() {
  TMemo::Loaded();
  TakeStoredLines();
}

void TRichEdit::TakeStoredLines() {
  // Nothing was stored, so the text and the remembered document stay as they are.
  if (stored_->Count() == 0) return;
  AnsiString text = stored_->Text();
  // Searching backwards from position 0 can match only there, so this is a prefix test.
  if (text.rfind("{\\rtf", 0) == 0) {
    documentRead_.clear();
    for (int i = 0; i < stored_->Count(); ++i) documentRead_.push_back(stored_->Strings(i));
    Lines()->SetText(RtfToPlainText(text));
    // Read back from the control and not taken from the conversion, because StoredLines compares
    // it with what the control returns later.
    textRead_ = Lines()->Text();
  } else {
    // Plain lines (older designers, or PlainText) go back as they were while the text is.
    documentRead_.clear();
    for (int i = 0; i < stored_->Count(); ++i) documentRead_.push_back(stored_->Strings(i));
    Lines()->Assign(stored_.get());
    textRead_ = Lines()->Text();
  }
  stored_->Clear();
}

}  // namespace vcl
