// Requests, responses, field decoding, action dispatch and the web module.
#include "web/HTTPApp.h"

#include "classes/Streaming.h"

namespace web {

using rtl::Format;

// ---- text helpers ----------------------------------------------------------------------

AnsiString HTTPDecode(std::string_view text) {
  AnsiString out;
  // `bad` is the zero-based offset of the offending escape, or npos when the whole text decoded.
  // The message counts from 1, so offset 4 is reported as position 5.
  std::size_t bad = rtl::PercentDecode(text, out, true);
  if (bad != std::string_view::npos)
    throw EHTTPDecodeError(Format("Invalid %%-escape at position %d in a request field", static_cast<int>(bad + 1)));
  return out;
}

AnsiString HTTPEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  AnsiString out;
  for (char ch : text) {
    // The byte must be unsigned before it indexes `hex`: as a signed char, a byte from 0x80 up
    // would give a negative index. Byte 0xE9 becomes "%E9".
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '*') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Text is escaped in one pass and existing entities are not recognised, so encoding twice shows:
// "&amp;" becomes "&amp;amp;".
AnsiString HTMLEncode(std::string_view text) {
  AnsiString out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void ExtractHTTPFields(std::string_view text, classes::TStrings& fields) {
  // Splitting comes before decoding, so an escaped %26 or %3D inside a value is not taken for a
  // separator. "a=1&&b&c=x=y" yields "a=1", "b=" and "c=x=y", as only the first '=' of a piece
  // divides it. A malformed escape raises midway, with the earlier fields already added.
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t eq = piece.find('=');
    AnsiString name = HTTPDecode(piece.substr(0, eq));
    AnsiString value = eq == std::string_view::npos ? AnsiString() : HTTPDecode(piece.substr(eq + 1));
    fields.Add(name + "=" + value);
  }
}

namespace {
// Folds only a to z to upper case; accented Windows-1252 letters compare exactly.
char Fold(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Matches in one loop with a single backtrack point, the latest '*'. For mask "/a*b" and text
// "/aXbYb", the star first takes nothing, then grows to "X"; 'b' matches but text is left over, so
// the star grows on to "XbY" and the last 'b' ends both.
bool MatchFrom(std::string_view text, std::string_view mask) {
  std::size_t t = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    // The star is noted with an empty run. A later star replaces an earlier one, whose run never
    // needs to grow again, because the later star can absorb whatever follows.
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starText = t;
      continue;
    }
    // Stays false when the mask is used up while text remains, which sends the loop back to the
    // star or ends it in failure.
    bool ok = false;
    std::size_t next = m + 1;
    if (m < mask.size()) {
      char mc = mask[m];
      if (mc == '?') {
        ok = true;
      } else if (mc == '[') {
        // A '[' with no closing bracket is an ordinary character. The search starts right behind
        // the '[', so "[]" is an empty set that matches nothing, and "[!]" matches any one
        // character.
        std::size_t close = mask.find(']', m + 1);
        if (close == std::string_view::npos) {
          ok = Fold(text[t]) == '[';
        } else {
          std::string_view set = mask.substr(m + 1, close - m - 1);
          bool negate = !set.empty() && set[0] == '!';
          if (negate) set.remove_prefix(1);
          bool in = false;
          char tc = Fold(text[t]);
          for (std::size_t i = 0; i < set.size(); ++i) {
            // A '-' makes a range only with a character on both sides; in "[a-]" it stands for
            // itself. The bounds are folded like the text, so [a-f] also takes 'C'.
            if (i + 2 < set.size() && set[i + 1] == '-') {
              in = in || (tc >= Fold(set[i]) && tc <= Fold(set[i + 2]));
              i += 2;
            } else {
              in = in || tc == Fold(set[i]);
            }
          }
          ok = in != negate;
          next = close + 1;
        }
      } else {
        ok = Fold(mc) == Fold(text[t]);
      }
    }
    if (ok) {
      m = next;
      ++t;
    } else if (starMask != std::string_view::npos) {
      // Lets the star swallow one more character and retries the rest of the mask from there.
      m = starMask + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Text is used up here, so the mask matches only if nothing but stars was left in it.
  return m == mask.size();
}
}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) {
  return MatchFrom(text, mask);
}

// ---- TWebRequest -----------------------------------------------------------------------

namespace {
// The comparison is case-sensitive, as HTTP methods are. Any other method, such as DELETE, becomes
// mtAny, and then only action items set to mtAny take it.
TMethodType MethodTypeOf(const AnsiString& method) {
  if (method == "GET") return mtGet;
  if (method == "PUT") return mtPut;
  if (method == "POST") return mtPost;
  if (method == "HEAD") return mtHead;
  return mtAny;
}
}  // namespace

// `methodType_` is computed from the member `method_`, as the parameter has been moved from. This
// needs `method_` to stay declared before `methodType_` in the class.
TWebRequest::TWebRequest(AnsiString method, AnsiString pathInfo, AnsiString query, AnsiString contentType,
                         AnsiString content)
    : method_(std::move(method)),
      pathInfo_(std::move(pathInfo)),
      query_(std::move(query)),
      contentType_(std::move(contentType)),
      content_(std::move(content)),
      methodType_(MethodTypeOf(method_)) {}

TWebRequest::~TWebRequest() = default;

// The list is cached only once parsing succeeds, so a malformed escape raises on every call
// instead of leaving half the fields behind. The request owns the list, and changes a caller makes
// to it are seen by later callers.
classes::TStrings* TWebRequest::QueryFields() {
  if (!queryFields_) {
    auto fields = std::make_unique<classes::TStringList>();
    ExtractHTTPFields(query_, *fields);
    queryFields_ = std::move(fields);
  }
  return queryFields_.get();
}

// Splits the body whatever ContentType() says, so it gives useful fields only for a form-encoded
// body.
classes::TStrings* TWebRequest::ContentFields() {
  if (!contentFields_) {
    auto fields = std::make_unique<classes::TStringList>();
    ExtractHTTPFields(content_, *fields);
    contentFields_ = std::move(fields);
  }
  return contentFields_.get();
}

AnsiString TWebRequest::ServerVariable(const AnsiString& name) const {
  auto it = variables_.find(rtl::UpperCase(name));
  return it == variables_.end() ? AnsiString() : it->second;
}

// Applies the CGI naming of headers: "User-Agent" is looked up as HTTP_USER_AGENT. The lookup goes
// through the virtual ServerVariable, so a binding that overrides it serves headers too.
AnsiString TWebRequest::GetFieldByName(const AnsiString& header) const {
  AnsiString variable = "HTTP_" + rtl::UpperCase(header);
  for (char& c : variable)
    if (c == '-') c = '_';
  return ServerVariable(variable);
}

// Keys must be stored in upper case because ServerVariable looks them up that way.
void TWebRequest::SetServerVariable(const AnsiString& name, const AnsiString& value) {
  variables_[rtl::UpperCase(name)] = value;
}

// ---- TWebResponse ----------------------------------------------------------------------

TWebResponse::TWebResponse(TWebRequest* request) : request_(request) {}
TWebResponse::~TWebResponse() = default;

AnsiString TWebResponse::ReasonString() const {
  if (!reason_.empty()) return reason_;
  switch (statusCode_) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    // Codes outside the table still get a phrase: 418 gives the status line "418 Status".
    default:
      return "Status";
  }
}

void TWebResponse::SetCustomHeader(const AnsiString& name, const AnsiString& value) {
  customHeaders_.SetValues(name, value);
}

AnsiString TWebResponse::StatusLine() const {
  return rtl::IntToStr(statusCode_) + " " + ReasonString();
}

AnsiString TWebResponse::HeaderText() const {
  AnsiString h;
  h.reserve(64);
  if (!contentType_.empty()) h += "Content-Type: " + contentType_ + "\r\n";
  // Once streaming, `content_` holds only the unsent part, so its size would be a wrong length.
  if (!streaming_) h += "Content-Length: " + rtl::IntToStr(static_cast<int64_t>(content_.size())) + "\r\n";
  if (!location_.empty()) h += "Location: " + location_ + "\r\n";
  for (int i = 0; i < customHeaders_.Count(); ++i) {
    AnsiString line = customHeaders_.Get(i);
    auto eq = line.find('=');
    // Lines without '=' or with an empty name cannot form a header and are left out. Only the
    // first '=' divides, so "Set-Cookie=id=5" becomes "Set-Cookie: id=5".
    if (eq == AnsiString::npos || eq == 0) continue;
    h += line.substr(0, eq) + ": " + line.substr(eq + 1) + "\r\n";
  }
  return h + "\r\n";
}

// The content is emptied only after sending succeeds; if the binding raises, it is still there.
void TWebResponse::FlushContent() {
  SendPiece(content_);
  content_.clear();
}

void TWebResponse::SendPiece(std::string_view piece) {
  if (!streaming_) {
    // Must be set before DoSendHeader, since HeaderText reads it to leave out Content-Length.
    streaming_ = true;
    DoSendHeader();
  }
  DoSendContent(piece);
}

void TWebResponse::SendResponse() {
  if (sent_) return;
  // Set before anything is sent, so a send that raises is not repeated by a later call.
  sent_ = true;
  if (!streaming_) {
    DoSendResponse();
    return;
  }
  if (!content_.empty()) DoSendContent(content_);
  // Swapping with an empty string releases the buffer, whereas clear() may keep its capacity.
  AnsiString().swap(content_);
}

// Call it before any of the response has gone out: afterwards the status and Location can no
// longer reach the client. It replaces content set earlier, and completes the response.
void TWebResponse::SendRedirect(const AnsiString& uri) {
  location_ = uri;
  statusCode_ = 302;
  content_ = "<html><head><title>Object moved</title></head><body>This object may be found <a href=\"" +
             HTMLEncode(uri) + "\">here</a>.</body></html>";
  SendResponse();
}

// ---- TWebActionItem --------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TWebActionItem)

void TWebActionItem::Publish(classes::Published<TWebActionItem>& p) {
  // The defaults given here equal the members' initial values in the class; change both together.
  p.Property("Default", &TWebActionItem::Default, &TWebActionItem::SetDefault).Default(false);
  p.Property("Enabled", &TWebActionItem::Enabled, &TWebActionItem::SetEnabled).Default(true);
  p.Property("MethodType", &TWebActionItem::MethodType, &TWebActionItem::SetMethodType).Default(mtAny);
  p.Property("Name", &TWebActionItem::Name, &TWebActionItem::SetName);
  p.Property("PathInfo", &TWebActionItem::PathInfo, &TWebActionItem::SetPathInfo);
  p.Property("Producer", &TWebActionItem::Producer, &TWebActionItem::SetProducer);
  p.Property("OnAction", &TWebActionItem::OnAction, &TWebActionItem::SetOnAction);
}

TWebActionItem::TWebActionItem(classes::TCollection* collection) : TCollectionItem(collection) {}

// The copy refers to the same producer as the source, and neither item owns it.
void TWebActionItem::Assign(const classes::TPersistent* source) {
  if (auto* a = dynamic_cast<const TWebActionItem*>(source)) {
    default_ = a->default_;
    enabled_ = a->enabled_;
    methodType_ = a->methodType_;
    name_ = a->name_;
    pathInfo_ = a->pathInfo_;
    producer_ = a->producer_;
    onAction_ = a->onAction_;
    return;
  }
  TCollectionItem::Assign(source);
}

// Setting true first clears the flag on all items, this one included, then sets it here. Setting
// false touches only this item, which can leave the collection without a default.
void TWebActionItem::SetDefault(bool value) {
  if (value && Collection())
    for (int i = 0; i < Collection()->Count(); ++i)
      static_cast<TWebActionItem*>(Collection()->Items(i))->default_ = false;
  default_ = value;
}

// Names are compared without regard to case, as ActionByName does. Any number of items may be
// unnamed. The check precedes the assignment, so a refused name leaves the old one in place.
void TWebActionItem::SetName(const AnsiString& name) {
  if (Collection() && !name.empty())
    for (int i = 0; i < Collection()->Count(); ++i) {
      auto* other = static_cast<TWebActionItem*>(Collection()->Items(i));
      if (other != this && rtl::SameText(other->name_, name))
        throw EWebBrokerException(Format("Duplicate action name %s", name));
    }
  name_ = name;
}

bool TWebActionItem::Matches(const TWebRequest& request) const {
  return enabled_ && (methodType_ == mtAny || methodType_ == request.MethodType()) &&
         MatchesMask(request.PathInfo(), pathInfo_);
}

bool TWebActionItem::DispatchAction(TWebRequest* request, TWebResponse* response, bool asDefault) {
  if (!((asDefault && default_) || (!asDefault && Matches(*request)))) return false;
  // The producer runs first, so the handler sees its page in the response and can change or
  // replace it. If the handler then sets Handled to false, that content stays until something
  // replaces it.
  if (producer_) response->SetContent(producer_->Content());
  // An item with no handler therefore counts as having handled the request, even if it has no
  // producer either.
  bool handled = true;
  if (onAction_) onAction_(this, request, response, handled);
  return handled;
}

KW_IMPLEMENT_CLASS(TWebActionItems)

TWebActionItems::TWebActionItems(TWebModule* module)
    : TCollection(TWebActionItem::ClassInfo(), module), module_(module) {}

// ---- producers -------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TCustomContentProducer)

TWebModule* TCustomContentProducer::Dispatcher() const {
  // Null when the producer has no owner or its owner is not a web module.
  return dynamic_cast<TWebModule*>(Owner());
}

// ---- TWebModule ------------------------------------------------------------------------

KW_IMPLEMENT_CLASS(TWebModule)

void TWebModule::Publish(classes::Published<TWebModule>& p) {
  p.Property("Actions", &TWebModule::Actions, &TWebModule::SetActions);
  p.Property("BeforeDispatch", &TWebModule::BeforeDispatch, &TWebModule::SetBeforeDispatch);
  p.Property("AfterDispatch", &TWebModule::AfterDispatch, &TWebModule::SetAfterDispatch);
}

TWebModule::TWebModule(TComponent* owner) : TDataModule(owner), actions_(this) {}

TWebModule::~TWebModule() = default;

TWebActionItem* TWebModule::ActionByName(const AnsiString& name) const {
  for (int i = 0; i < actions_.Count(); ++i)
    if (rtl::SameText(actions_.Items(i)->Name(), name)) return actions_.Items(i);
  return nullptr;
}

bool TWebModule::DispatchAction(TWebRequest* request, TWebResponse* response) {
  // The destructor clears both pointers on every way out, including an exception from a handler or
  // producer, so the module keeps no pointer to a finished request.
  struct Scope {
    TWebModule* m;
    ~Scope() {
      m->request_ = nullptr;
      m->response_ = nullptr;
    }
  } scope{this};
  request_ = request;
  response_ = response;

  bool handled = false;
  if (beforeDispatch_) beforeDispatch_(this, request, response, handled);
  // A BeforeDispatch handler that has sent the response ends the dispatch even if it left Handled
  // false.
  handled = handled || response->Sent();
  TWebActionItem* defaultItem = nullptr;
  for (int i = 0; !handled && i < actions_.Count(); ++i) {
    TWebActionItem* item = actions_.Items(i);
    handled = item->DispatchAction(request, response, false);
    // Noted only after the item had its normal turn, so the default item runs as a fallback once
    // every item has declined. The loop stops early only when the request is handled and no
    // default is needed.
    if (item->Default()) defaultItem = item;
  }
  if (!handled && defaultItem) handled = defaultItem->DispatchAction(request, response, true);
  // AfterDispatch is skipped when nobody handled the request or the response is already sent. Its
  // handler can still turn the result into false.
  if (handled && !response->Sent() && afterDispatch_) {
    bool after = true;
    afterDispatch_(this, request, response, after);
    handled = after;
  }
  return handled;
}

// Action items hold plain pointers to producers, so a producer being removed must be cleared from
// each item, or a later dispatch would call a destroyed object.
void TWebModule::Notification(TComponent* component, classes::TOperation operation) {
  TDataModule::Notification(component, operation);
  if (operation == classes::opRemove)
    for (int i = 0; i < actions_.Count(); ++i)
      if (actions_.Items(i)->Producer() == component) actions_.Items(i)->SetProducer(nullptr);
}

void TWebModule::LoadStoredModule(rtl::HMODULE module) {
  rtl::ResourceData data = rtl::LoadResource(module, "RCDATA", rtl::UpperCase(ClassName()));
  // Reading comes before DoCreate, so OnCreate finds the stored properties and components in
  // place; if reading raises, OnCreate does not run.
  classes::ReadComponent(this, classes::ParseDfm(data.View()));
  DoCreate();
}

}  // namespace web
