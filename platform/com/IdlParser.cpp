// The IDL parser: text → IdlLibrary, with names resolved and member ids and function-table
// slots assigned.
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>

#include "com/TypeLibModel.h"

namespace com {

using rtl::AnsiString;

// A linear search that returns the index of the first match, or -1. Names are compared with
// rtl::SameText, so whatever it treats as equal counts as the same type. The parser only appends
// to Types, so an index found while parsing stays good.
int IdlLibrary::FindType(std::string_view name) const {
  for (std::size_t i = 0; i < Types.size(); ++i)
    if (rtl::SameText(Types[i].Name, name)) return static_cast<int>(i);
  return -1;
}

namespace {

// End is also the default kind of a Token, so a freshly reset token already reads as the end of
// the input.
enum class Tok { End, Ident, Number, String, Punct };

struct Token {
  Tok Kind = Tok::End;
  std::string Text;  // identifier, punctuation, string contents (UTF-8) or number text
  int Line = 0;
};

// One entry of a bracketed list. Arg remains text because its meaning depends on the attribute;
// the Apply and Parse methods convert it and use Line to report a bad value where it was written.
struct Attribute {
  std::string Name;  // lower case
  std::string Arg;   // raw argument text for uuid/version, or the first argument token
  bool HasArg = false;
  bool ArgIsString = false;
  int Line = 0;
};
using Attributes = std::vector<Attribute>;

// A recursive-descent parser with one token of lookahead. Advance loads tok_, and each Parse
// method starts with tok_ on its first unread token and leaves it on the token after its
// construct. The first pass fills the IdlLibrary with types whose references are still names; Link
// then turns the names into library and type indexes and hands out slots and ids. Errors leave
// through Fail as exceptions, so a half-built library never reaches the caller.
class Parser {
 public:
  // Loads the first token, which the Parse methods rely on. src_ is only a view, so the caller's
  // text must outlive the parser.
  Parser(std::string_view text, std::string file) : src_(text), file_(std::move(file)) { Advance(); }

  std::shared_ptr<IdlLibrary> ParseFile();

 private:
  // ---- lexer ----
  void SkipBlanks() {
    // Loops until neither a blank nor a comment is next, since the two can alternate. Newlines are
    // counted here, also inside block comments, to keep line numbers in errors correct. A line
    // comment stops before its newline, so the next round counts it.
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
        int startLine = line_;
        pos_ += 2;
        while (pos_ + 1 < src_.size() && !(src_[pos_] == '*' && src_[pos_ + 1] == '/')) {
          if (src_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ + 1 >= src_.size()) Fail(startLine, "unterminated comment");
        pos_ += 2;
      } else {
        break;
      }
    }
  }

  // Replaces tok_ with the next token; pos_ then stands just behind it. At the end of the text the
  // token stays End however often this is called, so loops that wait for a closing brace must test
  // for End themselves or call something that fails on it.
  void Advance() {
    SkipBlanks();
    tok_ = Token{};
    tok_.Line = line_;
    if (pos_ >= src_.size()) return;
    char c = src_[pos_];
    // The cast matters: the character functions are undefined for negative values, which a plain
    // char can hold for bytes above 127.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t start = pos_;
      while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) ++pos_;
      tok_.Kind = Tok::Ident;
      tok_.Text = std::string(src_.substr(start, pos_ - start));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t start = pos_;
      while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '.')) ++pos_;
      tok_.Kind = Tok::Number;
      tok_.Text = std::string(src_.substr(start, pos_ - start));
    } else if (c == '"') {
      ++pos_;
      tok_.Kind = Tok::String;
      while (true) {
        // A string cannot run over a line end; this also keeps a missing quote from swallowing the
        // rest of the text.
        if (pos_ >= src_.size() || src_[pos_] == '\n') Fail(tok_.Line, "unterminated string");
        char d = src_[pos_++];
        if (d == '"') break;
        if (d == '\\') {
          if (pos_ >= src_.size()) Fail(tok_.Line, "unterminated string");
          char e = src_[pos_++];
          // Only \n and \t are special. A backslash before another character yields that
          // character, so a path needs doubled backslashes.
          d = e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        tok_.Text.push_back(d);
      }
    } else {
      ++pos_;
      tok_.Kind = Tok::Punct;
      tok_.Text = std::string(1, c);
      // Each punctuation mark is a single character from this set, and anything else is refused
      // here rather than in the grammar.
      if (std::string_view("[](){};,:=*-.|").find(c) == std::string_view::npos)
        Fail(tok_.Line, "unexpected character '" + tok_.Text + "'");
    }
  }

  // The raw text up to the closing parenthesis (for uuid(...) and version(...)); the current
  // token must be the opening one.
  std::string RawUntilClose() {
    std::size_t start = pos_;
    while (pos_ < src_.size() && src_[pos_] != ')' && src_[pos_] != '\n') ++pos_;
    if (pos_ >= src_.size() || src_[pos_] != ')') Fail(line_, "missing ')'");
    std::string raw(src_.substr(start, pos_ - start));
    ++pos_;
    Advance();
    // Trim blanks and optional quotes.
    auto b = raw.find_first_not_of(" \t"), e = raw.find_last_not_of(" \t");
    raw = b == std::string::npos ? "" : raw.substr(b, e - b + 1);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') raw = raw.substr(1, raw.size() - 2);
    return raw;
  }

  [[noreturn]] void Fail(int line, const std::string& why) const {
    throw EIdlError(rtl::Utf8ToAnsi(file_ + ", line " + std::to_string(line) + ": " + why));
  }
  // Reports at the current token, so call it before advancing past the offender; otherwise pass a
  // saved line to the other overload.
  [[noreturn]] void Fail(const std::string& why) const { Fail(tok_.Line, why); }

  bool Is(const char* punct) const { return tok_.Kind == Tok::Punct && tok_.Text == punct; }
  bool IsWord(const char* word) const { return tok_.Kind == Tok::Ident && tok_.Text == word; }
  // The what text completes the message after the expected mark, and Found adds its own leading
  // comma.
  void Expect(const char* punct, const char* what) {
    if (!Is(punct)) Fail(std::string("expected '") + punct + "' " + what + Found());
    Advance();
  }
  std::string Found() const {
    if (tok_.Kind == Tok::End) return ", found the end of the file";
    if (tok_.Kind == Tok::String) return ", found a string";
    return ", found '" + tok_.Text + "'";
  }
  std::string ExpectIdent(const char* what) {
    if (tok_.Kind != Tok::Ident) Fail(std::string("expected ") + what + Found());
    std::string s = tok_.Text;
    Advance();
    return s;
  }

  // ---- pieces ----
  Attributes ParseAttributes();
  int64_t ParseInteger(const std::string& what);
  void ParseVersion(const Attribute& a, WORD& major, WORD& minor);
  void StoreEnum(IdlLibrary& lib, IdlTypeInfo t, const std::string& name, const Attributes& attrs, int line);
  IdlType ParseType();
  void ParseParams(IdlFunc& f);
  void ParseInterface(IdlLibrary& lib, const Attributes& attrs, int line);
  void ParseDispinterface(IdlLibrary& lib, const Attributes& attrs, int line);
  void ParseCoclass(IdlLibrary& lib, const Attributes& attrs, int line);
  void ParseEnumBody(IdlTypeInfo& t);
  void ParseTypedef(IdlLibrary& lib, int line);
  IdlTypeInfo& Declare(IdlLibrary& lib, const std::string& name, TYPEKIND kind, int line, bool define);
  void ApplyTypeAttributes(IdlTypeInfo& t, const Attributes& attrs, bool needUuid);
  void ApplyMemberAttributes(IdlFunc& f, const Attributes& attrs);
  void Link(IdlLibrary& lib);
  void ResolveType(IdlLibrary& lib, IdlType& type, int line);
  bool FindRef(const IdlLibrary& lib, const std::string& name, int& refLib, int& refIndex);

  std::string_view src_;
  std::string file_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token tok_;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns an empty list without consuming anything if no bracket follows, so callers can use it
// wherever attributes are optional. An empty pair of brackets is an error, as a name is required
// after "[". Names are lowered, so attribute spelling ignores case; which names are allowed is
// left to the caller.
Attributes Parser::ParseAttributes() {
  Attributes out;
  if (!Is("[")) return out;
  Advance();
  while (true) {
    if (tok_.Kind != Tok::Ident) Fail("expected an attribute name" + Found());
    Attribute a;
    a.Name = Lower(tok_.Text);
    a.Line = tok_.Line;
    Advance();
    if (Is("(")) {
      a.HasArg = true;
      if (a.Name == "uuid" || a.Name == "version") {
        // RawUntilClose has already eaten the closing parenthesis, so this branch skips the Expect
        // that the other one needs.
        a.Arg = RawUntilClose();
      } else {
        Advance();
        if (tok_.Kind == Tok::String) {
          a.Arg = tok_.Text;
          a.ArgIsString = true;
          Advance();
        } else {
          // A number (possibly negative) or an identifier.
          std::string text;
          // Joins the tokens without blanks, because the minus sign is a token of its own: "-",
          // "4" becomes "-4". Testing for End stops the loop when the parenthesis is missing, and
          // the Expect below reports it.
          while (!Is(")") && tok_.Kind != Tok::End) {
            text += tok_.Text;
            Advance();
          }
          a.Arg = text;
        }
        Expect(")", "after the attribute argument");
      }
    }
    out.push_back(a);
    if (Is(",")) {
      Advance();
      continue;
    }
    Expect("]", "to close the attribute list");
    return out;
  }
}

// Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is octal 8 and "10" is ten. Text
// left over after the digits, as in "12abc" or "1.5", clears ok and returns 0. Callers that must
// tell a bad number from a real zero have to look at ok.
int64_t ParseNumberText(const std::string& text, bool& ok) {
  ok = false;
  if (text.empty()) return 0;
  bool neg = text[0] == '-';
  std::string digits = neg ? text.substr(1) : text;
  if (digits.empty()) return 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
  if (!end || *end) return 0;
  ok = true;
  return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

int64_t Parser::ParseInteger(const std::string& what) {
  std::string text;
  // The sign is a separate token, so it is put back in front of the digits before conversion.
  if (Is("-")) {
    text = "-";
    Advance();
  }
  if (tok_.Kind != Tok::Number) Fail("expected " + what + Found());
  text += tok_.Text;
  bool ok;
  int64_t v = ParseNumberText(text, ok);
  if (!ok) Fail("invalid number '" + text + "'");
  Advance();
  return v;
}

// Splits at the first dot: "2.0" gives 2 and 0. Without a dot the whole text is the major number
// and the minor is 0, which is why ok2 starts out true.
void Parser::ParseVersion(const Attribute& a, WORD& major, WORD& minor) {
  auto dot = a.Arg.find('.');
  bool ok1, ok2 = true;
  major = static_cast<WORD>(ParseNumberText(a.Arg.substr(0, dot), ok1));
  minor = dot == std::string::npos ? 0 : static_cast<WORD>(ParseNumberText(a.Arg.substr(dot + 1), ok2));
  if (!ok1 || !ok2) Fail(a.Line, "malformed version '" + a.Arg + "'");
}

// Tries the text wrapped in braces first, since uuid attributes are normally written without them,
// and then the text as it stands. On failure it returns GUID_NULL with ok false, leaving the error
// to the caller, who knows the line.
GUID AttributeGuid(const Attribute& a, const Parser&, bool& ok) {
  auto g = TryParseGUID("{" + a.Arg + "}");
  if (!g) g = TryParseGUID(a.Arg);
  ok = g.has_value();
  return g.value_or(GUID_NULL);
}

// Reads a type with its pointer stars, but not the name after it. A leading const is accepted and
// dropped. Names outside the table are recorded as user-defined without a lookup, so a member may
// mention a type that is declared further down; ResolveType settles them or fails.
IdlType Parser::ParseType() {
  IdlType t;
  if (IsWord("const")) Advance();
  if (tok_.Kind != Tok::Ident) Fail("expected a type" + Found());
  std::string w = tok_.Text;
  int line = tok_.Line;
  Advance();
  // The lookup is case-sensitive, unlike attribute names, which is why "byte" and "BYTE" both have
  // an entry.
  static const std::map<std::string, VARTYPE> kBase = {
      {"void", VT_VOID},        {"HRESULT", VT_HRESULT},    {"long", VT_I4},
      {"int", VT_INT},          {"short", VT_I2},           {"char", VT_I1},
      {"byte", VT_UI1},         {"BYTE", VT_UI1},           {"hyper", VT_I8},
      {"__int64", VT_I8},       {"float", VT_R4},           {"double", VT_R8},
      {"BSTR", VT_BSTR},        {"VARIANT_BOOL", VT_BOOL},  {"VARIANT", VT_VARIANT},
      {"DATE", VT_DATE},        {"CURRENCY", VT_CY},        {"SCODE", VT_ERROR},
      {"GUID", VT_CLSID},       {"LPSTR", VT_LPSTR},        {"LPWSTR", VT_LPWSTR},
      {"IUnknown", VT_UNKNOWN}, {"IDispatch", VT_DISPATCH}, {"boolean", VT_UI1},
  };
  if (w == "unsigned") {
    // A bare "unsigned" followed by something other than a word, such as a star, means unsigned
    // int. A word that follows is taken as part of the type.
    std::string next = tok_.Kind == Tok::Ident ? tok_.Text : "int";
    if (tok_.Kind == Tok::Ident) Advance();
    if (next == "char")
      t.Vt = VT_UI1;
    else if (next == "short")
      t.Vt = VT_UI2;
    else if (next == "long")
      t.Vt = VT_UI4;
    else if (next == "int")
      t.Vt = VT_UINT;
    else if (next == "hyper" || next == "__int64")
      t.Vt = VT_UI8;
    else
      Fail(line, "unknown type 'unsigned " + next + "'");
  } else if (w == "SAFEARRAY") {
    Expect("(", "after SAFEARRAY");
    // The element is parsed as a full type, so it can be a pointer, a user type or another
    // SAFEARRAY.
    auto element = std::make_shared<IdlType>(ParseType());
    Expect(")", "after the SAFEARRAY element type");
    t.Vt = VT_SAFEARRAY;
    t.Pointee = element;
  } else if (auto it = kBase.find(w); it != kBase.end()) {
    t.Vt = it->second;
    if (w == "long" && IsWord("long")) {  // "long long"
      Advance();
      t.Vt = VT_I8;
    }
    if (w == "short" && IsWord("int")) Advance();
  } else {
    t.Vt = VT_USERDEFINED;
    t.UserName = w;
  }
  // For these two the variant type already stands for a pointer, so the first star adds no level.
  // "IUnknown**" becomes VT_PTR to VT_UNKNOWN, while "long**" becomes VT_PTR to VT_PTR to VT_I4.
  bool interfacePtr = t.Vt == VT_UNKNOWN || t.Vt == VT_DISPATCH;
  bool first = true;
  while (Is("*")) {
    Advance();
    if (interfacePtr && first) {
      first = false;  // IUnknown* is VT_UNKNOWN itself
      continue;
    }
    first = false;
    // The type read so far moves into a new node and t becomes the pointer to it, so the last star
    // written ends up outermost.
    auto inner = std::make_shared<IdlType>(t);
    t = IdlType{};
    t.Vt = VT_PTR;
    t.Pointee = inner;
  }
  // first is still true only if no star followed, which would mean passing the interface by value.
  if (interfacePtr && first) Fail(line, "'" + w + "' must be used through a pointer");
  return t;
}

// Reads the list with both parentheses and appends to f.Params. The [out] and [retval] rules are
// checked here, on the shape of the type alone, because user type names are not resolved yet.
void Parser::ParseParams(IdlFunc& f) {
  Expect("(", "to open the parameter list");
  // One token of lookahead cannot tell the two forms apart, so the lexer state is saved and
  // restored. All three fields belong together: restoring pos_ without line_ or tok_ would shift
  // the line numbers or lose the word "void".
  if (IsWord("void")) {
    // "(void)" is an empty list; "(void* p)" is a parameter.
    std::size_t savePos = pos_;
    int saveLine = line_;
    Token saveTok = tok_;
    Advance();
    if (Is(")")) {
      Advance();
      return;
    }
    pos_ = savePos;
    line_ = saveLine;
    tok_ = saveTok;
  }
  if (Is(")")) {
    Advance();
    return;
  }
  while (true) {
    IdlParam p;
    for (const Attribute& a : ParseAttributes()) {
      if (a.Name == "in")
        p.Flags |= PARAMFLAG_FIN;
      else if (a.Name == "out")
        p.Flags |= PARAMFLAG_FOUT;
      else if (a.Name == "retval")
        p.Flags |= PARAMFLAG_FRETVAL;
      else if (a.Name == "lcid")
        p.Flags |= PARAMFLAG_FLCID;
      else if (a.Name == "optional")
        p.Flags |= PARAMFLAG_FOPT;
      else if (a.Name == "defaultvalue") {
        p.Flags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
        bool ok;
        int64_t v = ParseNumberText(a.Arg, ok);
        // A quoted value stays text even if it looks like a number, so defaultvalue("5") goes to
        // DefaultText and defaultvalue(5) to DefaultInt. Unquoted text that is no number is kept
        // as text too.
        if (a.ArgIsString || !ok)
          p.DefaultText = rtl::Utf8ToAnsi(a.Arg);
        else
          p.DefaultInt = v;
      } else if (a.Name == "iid_is" || a.Name == "size_is" || a.Name == "unique" || a.Name == "string") {
      } else
        Fail(a.Line, "unknown parameter attribute '" + a.Name + "'");
    }
    p.Type = ParseType();
    if (tok_.Kind == Tok::Ident) {
      p.Name = tok_.Text;
      Advance();
    }
    if (Is("[")) {  // C array notation: one more level of pointer
      Advance();
      Expect("]", "in the array parameter");
      auto inner = std::make_shared<IdlType>(p.Type);
      p.Type = IdlType{};
      p.Type.Vt = VT_PTR;
      p.Type.Pointee = inner;
    }
    if ((p.Flags & PARAMFLAG_FRETVAL) && !(p.Flags & PARAMFLAG_FOUT)) Fail("a retval parameter must also be [out]");
    // The star that belongs to IUnknown or IDispatch does not count here: "[out] IDispatch* p" has
    // type VT_DISPATCH and is refused, while "[out] IDispatch** p" passes.
    if ((p.Flags & PARAMFLAG_FOUT) && p.Type.Vt != VT_PTR)
      Fail("the [out] parameter '" + p.Name + "' must be a pointer");
    f.Params.push_back(std::move(p));
    if (Is(",")) {
      Advance();
      continue;
    }
    Expect(")", "to close the parameter list");
    break;
  }
  // Runs after the list is complete, since only then is it known which parameter is last. Writing
  // i + 1 on the left keeps an empty list from wrapping the unsigned size.
  for (std::size_t i = 0; i + 1 < f.Params.size(); ++i)
    if (f.Params[i].Flags & PARAMFLAG_FRETVAL) Fail("only the last parameter can be [retval]");
}

// Finds or creates the entry for a name. Forward declarations may repeat and may precede or follow
// the definition, but there can be one definition, and the kind must agree throughout. The
// returned reference points into the Types vector and dies when a later call appends, so callers
// that go on parsing keep the index.
IdlTypeInfo& Parser::Declare(IdlLibrary& lib, const std::string& name, TYPEKIND kind, int line, bool define) {
  int existing = lib.FindType(name);
  if (existing >= 0) {
    IdlTypeInfo& t = lib.Types[existing];
    if (t.Kind != kind) Fail(line, "'" + name + "' is already declared as another kind of type");
    if (define && t.Defined) Fail(line, "'" + name + "' is defined twice");
    if (define) {
      t.Defined = true;
      // The line moves from the forward declaration to the definition, so later errors point at
      // the body.
      t.Line = line;
    }
    return t;
  }
  IdlTypeInfo t;
  t.Name = rtl::Utf8ToAnsi(name);
  t.Kind = kind;
  t.Line = line;
  t.Defined = define;
  lib.Types.push_back(std::move(t));
  return lib.Types.back();
}

// Used for interfaces, dispinterfaces, coclasses, enumerations and aliases alike. It does not
// check whether a flag suits the kind of type; it refuses only names it does not know. needUuid is
// false for enumerations and aliases, which may go without one.
void Parser::ApplyTypeAttributes(IdlTypeInfo& t, const Attributes& attrs, bool needUuid) {
  bool hasUuid = false, noncreatable = false;
  for (const Attribute& a : attrs) {
    if (a.Name == "uuid") {
      bool ok;
      t.Guid = AttributeGuid(a, *this, ok);
      if (!ok) Fail(a.Line, "malformed uuid '" + a.Arg + "'");
      hasUuid = true;
    } else if (a.Name == "version") {
      ParseVersion(a, t.MajorVersion, t.MinorVersion);
    } else if (a.Name == "helpstring")
      t.HelpString = rtl::Utf8ToAnsi(a.Arg);
    else if (a.Name == "helpcontext") {
      bool ok;
      t.HelpContext = static_cast<DWORD>(ParseNumberText(a.Arg, ok));
    } else if (a.Name == "oleautomation")
      t.Flags |= TYPEFLAG_FOLEAUTOMATION;
    else if (a.Name == "dual")
      t.Flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
    else if (a.Name == "hidden")
      t.Flags |= TYPEFLAG_FHIDDEN;
    else if (a.Name == "restricted")
      t.Flags |= TYPEFLAG_FRESTRICTED;
    else if (a.Name == "nonextensible")
      t.Flags |= TYPEFLAG_FNONEXTENSIBLE;
    else if (a.Name == "noncreatable")
      noncreatable = true;
    else if (a.Name == "appobject")
      t.Flags |= TYPEFLAG_FAPPOBJECT;
    else if (a.Name == "licensed")
      t.Flags |= TYPEFLAG_FLICENSED;
    else if (a.Name == "control")
      t.Flags |= TYPEFLAG_FCONTROL;
    else if (a.Name == "aggregatable")
      t.Flags |= TYPEFLAG_FAGGREGATABLE;
    else if (a.Name == "predeclid")
      t.Flags |= TYPEFLAG_FPREDECLID;
    else if (a.Name == "replaceable")
      t.Flags |= TYPEFLAG_FREPLACEABLE;
    else if (a.Name == "odl" || a.Name == "public" || a.Name == "local" || a.Name == "object") {
    } else
      Fail(a.Line, "unknown attribute '" + a.Name + "' for " + rtl::AnsiToUtf8(t.Name));
  }
  // Waits until the loop is done, because noncreatable may stand anywhere in the list. A coclass
  // is creatable unless it says otherwise.
  if (t.Kind == TKIND_COCLASS && !noncreatable) t.Flags |= TYPEFLAG_FCANCREATE;
  if (needUuid && !hasUuid) Fail(t.Line, "'" + rtl::AnsiToUtf8(t.Name) + "' needs a uuid attribute");
}

void Parser::ApplyMemberAttributes(IdlFunc& f, const Attributes& attrs) {
  for (const Attribute& a : attrs) {
    if (a.Name == "id") {
      bool ok;
      int64_t v = ParseNumberText(a.Arg, ok);
      if (!ok) Fail(a.Line, "malformed id '" + a.Arg + "'");
      // Going through uint32_t makes both spellings of a negative id agree: "-4" and "0xFFFFFFFC"
      // each become -4.
      f.Id = static_cast<MEMBERID>(static_cast<uint32_t>(v));
      f.VtableSlot = -2;  // marks an explicit id until linking
    } else if (a.Name == "propget")
      f.InvokeKind = INVOKE_PROPERTYGET;
    else if (a.Name == "propput")
      f.InvokeKind = INVOKE_PROPERTYPUT;
    else if (a.Name == "propputref")
      f.InvokeKind = INVOKE_PROPERTYPUTREF;
    else if (a.Name == "helpstring")
      f.HelpString = rtl::Utf8ToAnsi(a.Arg);
    else if (a.Name == "helpcontext") {
      bool ok;
      f.HelpContext = static_cast<DWORD>(ParseNumberText(a.Arg, ok));
    } else if (a.Name == "hidden")
      f.Flags |= FUNCFLAG_FHIDDEN;
    else if (a.Name == "restricted")
      f.Flags |= FUNCFLAG_FRESTRICTED;
    else if (a.Name == "source")
      f.Flags |= FUNCFLAG_FSOURCE;
    else if (a.Name == "bindable")
      f.Flags |= FUNCFLAG_FBINDABLE;
    else if (a.Name == "requestedit")
      f.Flags |= FUNCFLAG_FREQUESTEDIT;
    else if (a.Name == "displaybind")
      f.Flags |= FUNCFLAG_FDISPLAYBIND;
    else if (a.Name == "defaultbind")
      f.Flags |= FUNCFLAG_FDEFAULTBIND;
    else if (a.Name == "defaultcollelem")
      f.Flags |= FUNCFLAG_FDEFAULTCOLLELEM;
    else if (a.Name == "uidefault")
      f.Flags |= FUNCFLAG_FUIDEFAULT;
    else if (a.Name == "nonbrowsable")
      f.Flags |= FUNCFLAG_FNONBROWSABLE;
    else if (a.Name == "immediatebind")
      f.Flags |= FUNCFLAG_FIMMEDIATEBIND;
    else if (a.Name == "replaceable")
      f.Flags |= FUNCFLAG_FREPLACEABLE;
    else if (a.Name == "vararg" || a.Name == "readonly" || a.Name == "local" || a.Name == "call_as") {
    } else
      Fail(a.Line, "unknown member attribute '" + a.Name + "'");
  }
}

// Handles a forward declaration or a full body. Attributes on a forward declaration are not
// applied; the definition has to carry them, including the required uuid. Methods are collected
// locally and moved into the type at the end.
void Parser::ParseInterface(IdlLibrary& lib, const Attributes& attrs, int line) {
  std::string name = ExpectIdent("an interface name");
  if (Is(";")) {  // forward declaration
    Advance();
    Declare(lib, name, TKIND_INTERFACE, line, false);
    return;
  }
  IdlTypeInfo& t = Declare(lib, name, TKIND_INTERFACE, line, true);
  std::size_t index = &t - lib.Types.data();
  {
    IdlTypeInfo& ti = lib.Types[index];
    ApplyTypeAttributes(ti, attrs, true);
  }
  IdlImplType base;
  if (Is(":")) {
    Advance();
    base.Name = rtl::Utf8ToAnsi(ExpectIdent("the base interface"));
  } else {
    // An interface without a base gets IUnknown, and IUnknown itself gets none, which ends each
    // walk up the chain in Link. The name is looked up like any other, so the library must import
    // stdole2.tlb or define IUnknown itself.
    base.Name = "IUnknown";
    if (name == "IUnknown") base.Name.clear();
  }
  Expect("{", "to open the interface");
  std::vector<IdlFunc> funcs;
  while (!Is("}")) {
    if (tok_.Kind == Tok::End) Fail("missing '}' at the end of interface " + name);
    IdlFunc f;
    f.Line = tok_.Line;
    Attributes ma = ParseAttributes();
    ApplyMemberAttributes(f, ma);
    f.Result = ParseType();
    // Calling conventions are skipped and not recorded in the model.
    while (tok_.Kind == Tok::Ident &&
           (tok_.Text == "_stdcall" || tok_.Text == "__stdcall" || tok_.Text == "stdcall" ||
            tok_.Text == "STDMETHODCALLTYPE" || tok_.Text == "_cdecl" || tok_.Text == "__cdecl"))
      Advance();
    f.Name = rtl::Utf8ToAnsi(ExpectIdent("a method name"));
    ParseParams(f);
    Expect(";", "after the method declaration");
    funcs.push_back(std::move(f));
  }
  Advance();
  if (Is(";")) Advance();
  IdlTypeInfo& ti = lib.Types[index];
  ti.Funcs = std::move(funcs);
  if (!base.Name.empty()) ti.ImplTypes.push_back(base);
}

// Members follow a "properties:" or "methods:" heading. The headings may repeat, come in either
// order or stay empty. Unlike interface methods, which can get an automatic id in Link, each
// member here must bring its own.
void Parser::ParseDispinterface(IdlLibrary& lib, const Attributes& attrs, int line) {
  std::string name = ExpectIdent("a dispinterface name");
  if (Is(";")) {
    Advance();
    Declare(lib, name, TKIND_DISPATCH, line, false);
    return;
  }
  std::size_t index = &Declare(lib, name, TKIND_DISPATCH, line, true) - lib.Types.data();
  ApplyTypeAttributes(lib.Types[index], attrs, true);
  Expect("{", "to open the dispinterface");
  std::vector<IdlFunc> funcs;
  std::vector<IdlVar> vars;
  int section = 0;  // 1 properties, 2 methods
  while (!Is("}")) {
    if (tok_.Kind == Tok::End) Fail("missing '}' at the end of dispinterface " + name);
    if (IsWord("properties") || IsWord("methods")) {
      section = tok_.Text == "properties" ? 1 : 2;
      Advance();
      Expect(":", "after the section name");
      continue;
    }
    if (section == 0) Fail("expected 'properties:' or 'methods:'" + Found());
    // Taken before the attributes are read, so an error about a missing id points at the start of
    // the member.
    int memberLine = tok_.Line;
    Attributes ma = ParseAttributes();
    if (section == 1) {
      IdlVar v;
      v.Kind = VAR_DISPATCH;
      bool hasId = false;
      for (const Attribute& a : ma) {
        if (a.Name == "id") {
          bool ok;
          v.Id = static_cast<MEMBERID>(static_cast<uint32_t>(ParseNumberText(a.Arg, ok)));
          if (!ok) Fail(a.Line, "malformed id '" + a.Arg + "'");
          hasId = true;
        } else if (a.Name == "helpstring")
          v.HelpString = rtl::Utf8ToAnsi(a.Arg);
        else if (a.Name == "readonly")
          v.Flags |= VARFLAG_FREADONLY;
        else if (a.Name == "hidden")
          v.Flags |= VARFLAG_FHIDDEN;
        else if (a.Name == "restricted")
          v.Flags |= VARFLAG_FRESTRICTED;
        else if (a.Name == "bindable")
          v.Flags |= VARFLAG_FBINDABLE;
        else if (a.Name == "source")
          v.Flags |= VARFLAG_FSOURCE;
        else
          Fail(a.Line, "unknown property attribute '" + a.Name + "'");
      }
      if (!hasId) Fail(memberLine, "a dispinterface property needs an id");
      v.Type = ParseType();
      v.Name = rtl::Utf8ToAnsi(ExpectIdent("a property name"));
      Expect(";", "after the property");
      vars.push_back(std::move(v));
    } else {
      IdlFunc f;
      f.Line = memberLine;
      ApplyMemberAttributes(f, ma);
      // ApplyMemberAttributes sets -2 when it sees an id attribute, so another value means there
      // was none.
      if (f.VtableSlot != -2) Fail(memberLine, "a dispinterface method needs an id");
      f.Result = ParseType();
      f.Name = rtl::Utf8ToAnsi(ExpectIdent("a method name"));
      ParseParams(f);
      Expect(";", "after the method declaration");
      funcs.push_back(std::move(f));
    }
  }
  Advance();
  if (Is(";")) Advance();
  IdlTypeInfo& ti = lib.Types[index];
  ti.Funcs = std::move(funcs);
  ti.Vars = std::move(vars);
  // Set here directly because Link derives this flag only for ordinary interfaces. The IDispatch
  // entry holds just a name for now; Link looks it up, so it too must come from an import or the
  // library itself.
  ti.Flags |= TYPEFLAG_FDISPATCHABLE;
  ti.ImplTypes.push_back(IdlImplType{"IDispatch", 0, 0, -1});
}

// A coclass has no forward form: the name must be followed by a body. Its members are stored as
// names with flags, and they may refer to interfaces that come later in the text.
void Parser::ParseCoclass(IdlLibrary& lib, const Attributes& attrs, int line) {
  std::string name = ExpectIdent("a coclass name");
  std::size_t index = &Declare(lib, name, TKIND_COCLASS, line, true) - lib.Types.data();
  ApplyTypeAttributes(lib.Types[index], attrs, true);
  Expect("{", "to open the coclass");
  std::vector<IdlImplType> impl;
  while (!Is("}")) {
    if (tok_.Kind == Tok::End) Fail("missing '}' at the end of coclass " + name);
    IdlImplType it;
    for (const Attribute& a : ParseAttributes()) {
      if (a.Name == "default")
        it.Flags |= IMPLTYPEFLAG_FDEFAULT;
      else if (a.Name == "source")
        it.Flags |= IMPLTYPEFLAG_FSOURCE;
      else if (a.Name == "restricted")
        it.Flags |= IMPLTYPEFLAG_FRESTRICTED;
      else if (a.Name == "defaultvtable")
        it.Flags |= IMPLTYPEFLAG_FDEFAULTVTABLE;
      else
        Fail(a.Line, "unknown coclass member attribute '" + a.Name + "'");
    }
    // The keyword is required but not stored. Link only checks that the name is one of the two
    // kinds, not that it matches the word used here.
    if (!IsWord("interface") && !IsWord("dispinterface")) Fail("expected 'interface' or 'dispinterface'" + Found());
    Advance();
    it.Name = rtl::Utf8ToAnsi(ExpectIdent("an interface name"));
    Expect(";", "after the coclass member");
    impl.push_back(it);
  }
  Advance();
  if (Is(";")) Advance();
  lib.Types[index].ImplTypes = std::move(impl);
}

// Members without a value continue from the one before: { A = 5, B } gives B the value 6, and the
// first defaults to 0. A comma before the closing brace is allowed. A missing brace ends in
// ExpectIdent, which fails at the end of the text, so the loop cannot hang.
void Parser::ParseEnumBody(IdlTypeInfo& t) {
  Expect("{", "to open the enumeration");
  int64_t next = 0;
  while (!Is("}")) {
    IdlVar v;
    v.Kind = VAR_CONST;
    v.Type.Vt = VT_I4;
    for (const Attribute& a : ParseAttributes())
      if (a.Name == "helpstring") v.HelpString = rtl::Utf8ToAnsi(a.Arg);
    v.Name = rtl::Utf8ToAnsi(ExpectIdent("an enumeration member"));
    if (Is("=")) {
      Advance();
      next = ParseInteger("the member's value");
    }
    // Both the signed and the unsigned 32-bit range are accepted, and the result is stored as
    // signed: 0xFFFFFFFF becomes -1. The counter has 64 bits, so a member following 0xFFFFFFFF
    // without its own value is 0x100000000 and is caught here instead of wrapping to 0.
    if (next < INT32_MIN || next > UINT32_MAX)
      Fail("the value of " + rtl::AnsiToUtf8(v.Name) + " does not fit 32 bits");
    v.Value = static_cast<int32_t>(static_cast<uint32_t>(next));
    // Ids number the members by position, so this must run before the member is appended: the
    // third one gets 0x40000002.
    v.Id = static_cast<MEMBERID>(0x40000000 + t.Vars.size());
    ++next;
    t.Vars.push_back(std::move(v));
    if (Is(",")) {
      Advance();
      continue;
    }
    if (!Is("}")) Fail("expected ',' or '}' in the enumeration" + Found());
  }
  Advance();
}

// The body is parsed before this call, since a typedef gives the name only after the closing
// brace. Declare reserves the entry and checks for duplicates; moving t over it wipes what Declare
// filled in, so kind, line, name and Defined are set on t first. Attributes come last, for the
// same reason.
void Parser::StoreEnum(IdlLibrary& lib, IdlTypeInfo t, const std::string& name, const Attributes& attrs, int line) {
  std::size_t index = &Declare(lib, name, TKIND_ENUM, line, true) - lib.Types.data();
  t.Kind = TKIND_ENUM;
  t.Line = line;
  t.Name = lib.Types[index].Name;
  t.Defined = true;
  lib.Types[index] = std::move(t);
  ApplyTypeAttributes(lib.Types[index], attrs, false);
}

void Parser::ParseTypedef(IdlLibrary& lib, int line) {
  Attributes attrs = ParseAttributes();
  // The enumeration is registered under the name after the body; a tag in front of the body is
  // read past and declares nothing.
  if (IsWord("enum")) {
    Advance();
    std::string tag;
    if (tok_.Kind == Tok::Ident) {
      tag = tok_.Text;
      Advance();
    }
    IdlTypeInfo t;
    ParseEnumBody(t);
    std::string name = ExpectIdent("the enumeration's name");
    Expect(";", "after the typedef");
    StoreEnum(lib, std::move(t), name, attrs, line);
    return;
  }
  if (IsWord("struct") || IsWord("union")) Fail("structures and unions are not supported");
  IdlType aliased = ParseType();
  std::string name = ExpectIdent("the alias name");
  Expect(";", "after the typedef");
  std::size_t index = &Declare(lib, name, TKIND_ALIAS, line, true) - lib.Types.data();
  // The target may still be an unresolved name at this point; Link resolves it together with the
  // members.
  lib.Types[index].AliasOf = aliased;
  ApplyTypeAttributes(lib.Types[index], attrs, false);
}

// Library number 0 is the one being parsed and k + 1 stands for Imports[k]. The own library is
// searched first, so a local type hides an imported one of the same name, and among imports the
// earlier one wins.
bool Parser::FindRef(const IdlLibrary& lib, const std::string& name, int& refLib, int& refIndex) {
  int i = lib.FindType(name);
  if (i >= 0) {
    refLib = 0;
    refIndex = i;
    return true;
  }
  for (std::size_t k = 0; k < lib.Imports.size(); ++k) {
    int j = lib.Imports[k]->FindType(name);
    if (j >= 0) {
      refLib = static_cast<int>(k) + 1;
      refIndex = j;
      return true;
    }
  }
  return false;
}

// Works from the innermost type outwards: for a pointer to a user type it descends to the name and
// fills in RefLibrary and RefIndex there. Base types and the pointer levels themselves need
// nothing more and return early.
void Parser::ResolveType(IdlLibrary& lib, IdlType& type, int line) {
  if (type.Pointee) {
    // Pointee is shared between copies only while parsing; make it our own before changing.
    type.Pointee = std::make_shared<IdlType>(*type.Pointee);
    ResolveType(lib, *type.Pointee, line);
  }
  if (type.Vt != VT_USERDEFINED) return;
  if (!FindRef(lib, rtl::AnsiToUtf8(type.UserName), type.RefLibrary, type.RefIndex))
    Fail(line, "unknown type '" + rtl::AnsiToUtf8(type.UserName) + "'");
  const IdlTypeInfo& target = lib.RefLibrary(type.RefLibrary).Types[type.RefIndex];
  // Aliases, enumerations and interfaces can be used as types; a coclass only describes an object.
  if (target.Kind == TKIND_COCLASS) Fail(line, "the coclass '" + rtl::AnsiToUtf8(type.UserName) + "' is not a type");
}

// Runs once, after the whole text is read, in an order that matters: forward declarations are
// checked, bases are resolved and laid out, and then the member types are looked up. No type is
// added here, so references into Types stay valid.
void Parser::Link(IdlLibrary& lib) {
  for (IdlTypeInfo& t : lib.Types)
    if (!t.Defined) Fail(t.Line, "'" + rtl::AnsiToUtf8(t.Name) + "' is declared but never defined");
  // Interfaces in declaration order, so that a base is laid out before what derives from it.
  std::vector<bool> laidOut(lib.Types.size(), false);
  // Resolves the bases of type i and, for an interface, numbers its function table. It is a
  // std::function because it calls itself for the base.
  std::function<void(std::size_t, int)> layout = [&](std::size_t i, int depth) {
    IdlTypeInfo& t = lib.Types[i];
    if (laidOut[i]) return;
    // A loop such as A : B, B : A never reaches laidOut, so the recursion runs until this limit
    // stops it. A genuine chain that nests deeper than 64 would be refused as well.
    if (depth > 64) Fail(t.Line, "interface inheritance loops at '" + rtl::AnsiToUtf8(t.Name) + "'");
    int baseSlots = 0, level = 0;
    for (IdlImplType& impl : t.ImplTypes) {
      if (!FindRef(lib, rtl::AnsiToUtf8(impl.Name), impl.RefLibrary, impl.RefIndex))
        Fail(t.Line, "unknown interface '" + rtl::AnsiToUtf8(impl.Name) + "'");
      const IdlTypeInfo& target = lib.RefLibrary(impl.RefLibrary).Types[impl.RefIndex];
      if (target.Kind != TKIND_INTERFACE && target.Kind != TKIND_DISPATCH)
        Fail(t.Line, "'" + rtl::AnsiToUtf8(impl.Name) + "' is not an interface");
      if (t.Kind == TKIND_INTERFACE) {
        if (target.Kind != TKIND_INTERFACE) Fail(t.Line, "an interface cannot derive from a dispinterface");
        // The base must be complete before its slot count is read, whatever the order in the text.
        // Imported libraries were linked when they were parsed. This call also comes before the
        // walk below, which would never end on a loop.
        if (impl.RefLibrary == 0) layout(static_cast<std::size_t>(impl.RefIndex), depth + 1);
        baseSlots = lib.RefLibrary(impl.RefLibrary).Types[impl.RefIndex].VtableSlots;
        // Counts the bases above the direct one; level goes into the automatic ids.
        for (int r = impl.RefIndex, rl = impl.RefLibrary;;) {
          const IdlTypeInfo& b = lib.RefLibrary(rl).Types[r];
          if (b.ImplTypes.empty()) break;
          ++level;
          // A reference inside an imported library is numbered from that library's own view, where
          // 0 means itself. Once the walk has entered an import it therefore keeps rl instead of
          // taking the stored 0, which would lead back to the library being parsed.
          rl = rl == 0 ? b.ImplTypes[0].RefLibrary : rl;
          r = b.ImplTypes[0].RefIndex;
        }
      }
    }
    if (t.Kind == TKIND_INTERFACE) {
      bool dispatchable = false;
      // Walks up from the direct base looking for IDispatch, with the same library rule as above.
      // The interface's own name is not tested, so IDispatch does not get the flag itself.
      for (int r = t.ImplTypes.empty() ? -1 : t.ImplTypes[0].RefIndex,
               rl = t.ImplTypes.empty() ? 0 : t.ImplTypes[0].RefLibrary;
           r >= 0;) {
        const IdlTypeInfo& b = lib.RefLibrary(rl).Types[r];
        if (rtl::SameText(b.Name, "IDispatch")) dispatchable = true;
        if (b.ImplTypes.empty()) break;
        int nrl = rl == 0 ? b.ImplTypes[0].RefLibrary : rl;
        r = b.ImplTypes[0].RefIndex;
        rl = nrl;
      }
      if (dispatchable) t.Flags |= TYPEFLAG_FDISPATCHABLE;
      if ((t.Flags & TYPEFLAG_FDUAL) && !dispatchable) Fail(t.Line, "a dual interface must derive from IDispatch");
      // Slots continue where the base stops. IUnknown fills 0 to 2 and IDispatch 3 to 6, so the
      // first method of an interface derived from IDispatch gets slot 7.
      int slot = baseSlots;
      int autoIndex = 0;
      for (IdlFunc& f : t.Funcs) {
        // The -2 mark must be read before the slot number overwrites it below. With level 1, the
        // third method gets 0x60010002. Methods with explicit ids advance autoIndex too, so giving
        // one method an id does not shift the automatic ids of those after it.
        if (f.VtableSlot != -2) f.Id = static_cast<MEMBERID>(0x60000000 + (level << 16) + autoIndex);
        ++autoIndex;
        f.VtableSlot = slot++;
      }
      t.VtableSlots = slot;
    } else {
      // Other kinds have no function table of their own; this also clears the -2 mark.
      for (IdlFunc& f : t.Funcs) f.VtableSlot = -1;
    }
    laidOut[i] = true;
  };
  for (std::size_t i = 0; i < lib.Types.size(); ++i) layout(i, 0);
  for (IdlTypeInfo& t : lib.Types) {
    for (IdlFunc& f : t.Funcs) {
      ResolveType(lib, f.Result, f.Line);
      for (IdlParam& p : f.Params) ResolveType(lib, p.Type, f.Line);
      // The parameter carries the value to be written, so a writer without one could not work.
      if ((f.InvokeKind == INVOKE_PROPERTYPUT || f.InvokeKind == INVOKE_PROPERTYPUTREF) && f.Params.empty())
        Fail(f.Line, "the property writer '" + rtl::AnsiToUtf8(f.Name) + "' needs a parameter");
    }
    for (IdlVar& v : t.Vars) ResolveType(lib, v.Type, t.Line);
    if (t.Kind == TKIND_ALIAS) ResolveType(lib, t.AliasOf, t.Line);
  }
}

// Reads attributes, the library header and the declarations, and then links. Nothing but the end
// of the text may follow the closing brace.
std::shared_ptr<IdlLibrary> Parser::ParseFile() {
  auto lib = std::make_shared<IdlLibrary>();
  Attributes libAttrs = ParseAttributes();
  if (!IsWord("library")) Fail("expected 'library'" + Found());
  int libLine = tok_.Line;
  Advance();
  lib->Name = rtl::Utf8ToAnsi(ExpectIdent("the library name"));
  bool hasUuid = false;
  for (const Attribute& a : libAttrs) {
    if (a.Name == "uuid") {
      bool ok;
      lib->Libid = AttributeGuid(a, *this, ok);
      if (!ok) Fail(a.Line, "malformed uuid '" + a.Arg + "'");
      hasUuid = true;
    } else if (a.Name == "version") {
      ParseVersion(a, lib->MajorVersion, lib->MinorVersion);
    } else if (a.Name == "helpstring")
      lib->HelpString = rtl::Utf8ToAnsi(a.Arg);
    else if (a.Name == "helpfile")
      lib->HelpFile = rtl::Utf8ToAnsi(a.Arg);
    else if (a.Name == "helpcontext") {
      bool ok;
      lib->HelpContext = static_cast<DWORD>(ParseNumberText(a.Arg, ok));
    } else if (a.Name == "lcid") {
      bool ok;
      lib->Lcid = static_cast<LCID>(ParseNumberText(a.Arg, ok));
    } else if (a.Name == "control")
      lib->Flags |= LIBFLAG_FCONTROL;
    else if (a.Name == "hidden")
      lib->Flags |= LIBFLAG_FHIDDEN;
    else if (a.Name == "restricted")
      lib->Flags |= LIBFLAG_FRESTRICTED;
    else
      Fail(a.Line, "unknown library attribute '" + a.Name + "'");
  }
  if (!hasUuid) Fail(libLine, "the library needs a uuid attribute");
  Expect("{", "to open the library");
  while (!Is("}")) {
    if (tok_.Kind == Tok::End) Fail("missing '}' at the end of the library");
    int line = tok_.Line;
    if (IsWord("importlib")) {
      Advance();
      Expect("(", "after importlib");
      if (tok_.Kind != Tok::String) Fail("expected the library's file name" + Found());
      std::string name = tok_.Text;
      Advance();
      Expect(")", "after the library's file name");
      Expect(";", "after importlib(…)");
      // Only the file name counts, without regard to case or folder. If there is no separator,
      // find_last_of returns npos, and adding 1 wraps it to 0, which keeps the whole name.
      std::string base = Lower(name.substr(name.find_last_of("/\\") + 1));
      if (base != "stdole2.tlb" && base != "stdole32.tlb")
        Fail(line, "cannot import '" + name + "': only stdole2.tlb is known");
      // A library called stdole supplies these types itself. The embedded text has that name, and
      // calling StdOleLibrary() while its static is still being initialised would re-enter that
      // initialisation.
      if (lib->Name != "stdole") {
        lib->ImportNames.push_back(rtl::Utf8ToAnsi(name));
        lib->Imports.push_back(StdOleLibrary());
      }
      continue;
    }
    if (IsWord("typedef")) {
      Advance();
      ParseTypedef(*lib, line);
      continue;
    }
    Attributes attrs = ParseAttributes();
    // Taken again after the attributes, so errors about the type point at its keyword rather than
    // at the opening bracket.
    line = tok_.Line;
    if (IsWord("interface")) {
      Advance();
      ParseInterface(*lib, attrs, line);
    } else if (IsWord("dispinterface")) {
      Advance();
      ParseDispinterface(*lib, attrs, line);
    } else if (IsWord("coclass")) {
      Advance();
      ParseCoclass(*lib, attrs, line);
    } else if (IsWord("enum")) {
      Advance();
      std::string name = ExpectIdent("the enumeration's name");
      IdlTypeInfo t;
      ParseEnumBody(t);
      if (Is(";")) Advance();
      StoreEnum(*lib, std::move(t), name, attrs, line);
    } else if (IsWord("module") || IsWord("struct") || IsWord("union")) {
      Fail("'" + tok_.Text + "' is not supported");
    } else {
      Fail("expected a type declaration" + Found());
    }
  }
  Advance();
  if (Is(";")) Advance();
  if (tok_.Kind != Tok::End) Fail("unexpected text after the library" + Found());
  // Has to wait until all declarations are read, because names may be used before they are
  // defined.
  Link(*lib);
  return lib;
}

// The base library as IDL source, read by the same parser, so it can use only what the grammar
// above accepts. The order and number of methods in IUnknown and IDispatch set the slots of
// whatever derives from them, and adding or moving one would shift those tables.
const char* const kStdOleIdl = R"IDL(
[uuid(00020430-0000-0000-C000-000000000046), version(2.0), helpstring("OLE Automation")]
library stdole
{
  [odl, uuid(00000000-0000-0000-C000-000000000046), hidden]
  interface IUnknown
  {
    [restricted] HRESULT _stdcall QueryInterface([in] GUID* riid, [out] void** ppvObj);
    [restricted] unsigned long _stdcall AddRef();
    [restricted] unsigned long _stdcall Release();
  };

  [odl, uuid(00020400-0000-0000-C000-000000000046), restricted]
  interface IDispatch : IUnknown
  {
    [restricted] HRESULT _stdcall GetTypeInfoCount([out] unsigned int* pctinfo);
    [restricted] HRESULT _stdcall GetTypeInfo([in] unsigned int itinfo, [in] unsigned long lcid, [out] void** pptinfo);
    [restricted] HRESULT _stdcall GetIDsOfNames([in] GUID* riid, [in] char** rgszNames, [in] unsigned int cNames,
                                                [in] unsigned long lcid, [out] long* rgdispid);
    [restricted] HRESULT _stdcall Invoke([in] long dispidMember, [in] GUID* riid, [in] unsigned long lcid,
                                         [in] unsigned short wFlags, [in] void* pdispparams, [out] VARIANT* pvarResult,
                                         [out] void* pexcepinfo, [out] unsigned int* puArgErr);
  };

  typedef [uuid(66504301-BE0F-101A-8BBB-00AA00300CAB), public] unsigned long OLE_COLOR;
  typedef [uuid(66504302-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_XPOS_PIXELS;
  typedef [uuid(66504303-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_YPOS_PIXELS;
  typedef [uuid(66504304-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_XSIZE_PIXELS;
  typedef [uuid(66504305-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_YSIZE_PIXELS;
  typedef [uuid(66504306-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_XPOS_HIMETRIC;
  typedef [uuid(66504307-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_YPOS_HIMETRIC;
  typedef [uuid(66504308-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_XSIZE_HIMETRIC;
  typedef [uuid(66504309-BE0F-101A-8BBB-00AA00300CAB), public] long OLE_YSIZE_HIMETRIC;
  typedef [uuid(6650430D-BE0F-101A-8BBB-00AA00300CAB), public] VARIANT_BOOL OLE_OPTEXCLUSIVE;
  typedef [uuid(6650430B-BE0F-101A-8BBB-00AA00300CAB), public] VARIANT_BOOL OLE_CANCELBOOL;
  typedef [uuid(6650430C-BE0F-101A-8BBB-00AA00300CAB), public] VARIANT_BOOL OLE_ENABLEDEFAULTBOOL;
  typedef [uuid(6650430A-BE0F-101A-8BBB-00AA00300CAB), public] enum OLE_TRISTATE { Unchecked = 0, Checked = 1, Gray = 2 } OLE_TRISTATE;

  [uuid(BEF6E003-A874-101A-8BBA-00AA00300CAB)]
  dispinterface IFontDisp
  {
    properties:
      [id(0x00000000)] BSTR Name;
      [id(0x00000002)] CURRENCY Size;
      [id(0x00000003)] VARIANT_BOOL Bold;
      [id(0x00000004)] VARIANT_BOOL Italic;
      [id(0x00000005)] VARIANT_BOOL Underline;
      [id(0x00000006)] VARIANT_BOOL Strikethrough;
      [id(0x00000007)] short Weight;
      [id(0x00000008)] short Charset;
    methods:
  };
  typedef [uuid(BEF6E003-A874-101A-8BBA-00AA00300CAB), public] IFontDisp* Font;

  [uuid(7BF80981-BF32-101A-8BBB-00AA00300CAB)]
  dispinterface IPictureDisp
  {
    properties:
      [id(0x00000000), readonly] long Handle;
      [id(0x00000002), readonly] long hPal;
      [id(0x00000003), readonly] short Type;
      [id(0x00000004), readonly] long Width;
      [id(0x00000005), readonly] long Height;
    methods:
  };
};
)IDL";

}  // namespace

// Returns a fully linked library or throws EIdlError; there is no partial result. The file name
// serves only for messages and is not opened. The text has to live just for the duration of the
// call, since the model keeps its own strings.
std::shared_ptr<const IdlLibrary> ParseIdl(std::string_view text, const std::string& fileName) {
  Parser p(text, fileName);
  return p.ParseFile();
}

// Parsed on first use and then shared by the libraries that import it, which is why it is handed
// out as const.
std::shared_ptr<const IdlLibrary> StdOleLibrary() {
  static const std::shared_ptr<const IdlLibrary> lib = ParseIdl(kStdOleIdl, "stdole2.tlb");
  return lib;
}

// Spells a type as C++ source. It needs a linked library, because user types are found through the
// indexes that ResolveType stored, and those count from lib: passing another library would pick
// the wrong type.
std::string CppTypeName(const IdlLibrary& lib, const IdlType& t) {
  switch (t.Vt) {
    case VT_VOID:
      return "void";
    case VT_HRESULT:
      return "com::HRESULT";
    case VT_I1:
      return "int8_t";
    case VT_UI1:
      return "uint8_t";
    case VT_I2:
      return "int16_t";
    case VT_UI2:
      return "uint16_t";
    case VT_I4:
    case VT_INT:
      return "int32_t";
    case VT_UI4:
    case VT_UINT:
      return "uint32_t";
    case VT_I8:
      return "int64_t";
    case VT_UI8:
      return "uint64_t";
    case VT_R4:
      return "float";
    case VT_R8:
      return "double";
    // Currency is a 64-bit integer scaled by 10,000, so it is passed as a plain integer.
    case VT_CY:
      return "int64_t";
    case VT_DATE:
      return "com::DATE";
    case VT_BSTR:
      return "com::BSTR";
    case VT_BOOL:
      return "com::VARIANT_BOOL";
    case VT_VARIANT:
      return "com::VARIANT";
    case VT_ERROR:
      return "com::SCODE";
    case VT_CLSID:
      return "com::GUID";
    case VT_LPSTR:
      return "char*";
    case VT_LPWSTR:
      return "char16_t*";
    case VT_UNKNOWN:
      return "com::IUnknown*";
    case VT_DISPATCH:
      return "com::IDispatch*";
    case VT_SAFEARRAY:
      return "void*";
    case VT_PTR:
      // Each pointer level adds one star to the name of what it points to, so VT_PTR to VT_UNKNOWN
      // gives "com::IUnknown**".
      return CppTypeName(lib, *t.Pointee) + "*";
    case VT_USERDEFINED: {
      const IdlLibrary& owner = lib.RefLibrary(t.RefLibrary);
      const IdlTypeInfo& target = owner.Types[t.RefIndex];
      if (t.RefLibrary == 0) return rtl::AnsiToUtf8(target.Name);
      // Types of the own library keep their bare names, while imported aliases and enumerations
      // are replaced by what they stand for: OLE_COLOR gives uint32_t and OLE_TRISTATE gives
      // int32_t. The recursion passes owner because the alias's references count from the library
      // that holds it.
      if (target.Kind == TKIND_ALIAS) return CppTypeName(owner, target.AliasOf);
      if (target.Kind == TKIND_ENUM) return "int32_t";
      return "com::" + rtl::AnsiToUtf8(target.Name);
    }
    default:
      return "void";
  }
}

}  // namespace com
