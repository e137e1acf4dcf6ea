// The web broker's core, independent of HTTP and of any server: the request and response
// objects, action items and their dispatch, content producers, and the web module that holds
// them. A server binding (ISAPIApp.h) builds a TWebRequest from what the server hands over and
// sends a TWebResponse back; everything here sees only these two objects.
//
// Text is the system's own (Windows-1252): field values are decoded to bytes as they came,
// content goes out as it was set.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "classes/Classes.h"
#include "classes/Collections.h"
#include "classes/Strings.h"
#include "rtl/Resources.h"

namespace web {

using classes::TComponent;
using classes::TObject;
using rtl::AnsiString;

KW_DECLARE_EXCEPTION(EWebBrokerException, rtl::Exception);
// A request field with a malformed %-escape: the client's fault, answered 400.
KW_DECLARE_EXCEPTION(EHTTPDecodeError, EWebBrokerException);

enum TMethodType { mtAny, mtGet, mtPut, mtPost, mtHead };
KW_ENUM_TYPE(TMethodType, "mtAny", "mtGet", "mtPut", "mtPost", "mtHead")

// Decodes form-style text: '+' is a blank, %XX a byte. Raises EHTTPDecodeError "Invalid
// %-escape at position N in a request field" for a '%' without two hex digits.
AnsiString HTTPDecode(std::string_view text);
// Encodes for a URL query: letters, digits and "-_.*" stay, a blank becomes '+', the rest %XX.
AnsiString HTTPEncode(std::string_view text);
// Escapes & < > " ' for HTML text and attribute values.
AnsiString HTMLEncode(std::string_view text);
// Splits "a=1&b=2" at '&' into decoded "name=value" lines (a field without '=' gets an empty
// value; empty pieces are skipped). Raises EHTTPDecodeError.
void ExtractHTTPFields(std::string_view text, classes::TStrings& fields);
// File-name mask matching as action paths use it: '*' any run, '?' one character, [a-z] and
// [!a-z] sets; letters compare without regard to ASCII case. An empty mask matches only "".
bool MatchesMask(std::string_view text, std::string_view mask);

// ---- request and response --------------------------------------------------------------

class TWebRequest : public TObject {
 public:
  // A request as a server binding or a test describes it. `pathInfo` is the decoded path
  // below the extension ("" when none); `query` is the raw query string without '?'.
  TWebRequest(AnsiString method, AnsiString pathInfo, AnsiString query = {}, AnsiString contentType = {},
              AnsiString content = {});
  ~TWebRequest() override;

  const AnsiString& Method() const { return method_; }
  TMethodType MethodType() const { return methodType_; }
  const AnsiString& PathInfo() const { return pathInfo_; }
  const AnsiString& Query() const { return query_; }
  const AnsiString& ContentType() const { return contentType_; }
  const AnsiString& Content() const { return content_; }
  int64_t ContentLength() const { return static_cast<int64_t>(content_.size()); }

  // The query string's fields as decoded "name=value" lines, parsed on first use; raises
  // EHTTPDecodeError for a malformed escape.
  classes::TStrings* QueryFields();
  // The body's form fields, parsed the same way.
  classes::TStrings* ContentFields();

  // A server variable ("REMOTE_ADDR", "SCRIPT_NAME", "HTTP_USER_AGENT"…), "" when unknown.
  virtual AnsiString ServerVariable(const AnsiString& name) const;
  // A request header by its HTTP name ("User-Agent"), "" when the request has none.
  AnsiString GetFieldByName(const AnsiString& header) const;
  AnsiString RemoteAddr() const { return ServerVariable("REMOTE_ADDR"); }
  AnsiString ScriptName() const { return ServerVariable("SCRIPT_NAME"); }
  AnsiString URL() const { return ServerVariable("URL"); }
  AnsiString ProtocolVersion() const { return ServerVariable("SERVER_PROTOCOL"); }
  AnsiString Host() const { return GetFieldByName("Host"); }
  AnsiString UserAgent() const { return GetFieldByName("User-Agent"); }
  AnsiString Referer() const { return GetFieldByName("Referer"); }
  AnsiString Cookie() const { return GetFieldByName("Cookie"); }

  // For bindings and tests without a server behind them.
  void SetServerVariable(const AnsiString& name, const AnsiString& value);

 private:
  AnsiString method_, pathInfo_, query_, contentType_, content_;
  TMethodType methodType_;
  std::unique_ptr<classes::TStringList> queryFields_, contentFields_;
  std::map<AnsiString, AnsiString> variables_;  // by upper-case name
};

// The content type of a response that sets none, and of the broker's error pages: the pages are
// the system's own text, Windows-1252 bytes, and say so, so that no client has to guess.
inline constexpr const char* kDefaultContentType = "text/html; charset=windows-1252";

class TWebResponse : public TObject {
 public:
  explicit TWebResponse(TWebRequest* request);
  ~TWebResponse() override;

  TWebRequest* HTTPRequest() const { return request_; }
  int StatusCode() const { return statusCode_; }
  void SetStatusCode(int code) { statusCode_ = code; }
  // The reason phrase: one set explicitly, else the standard one of the status code.
  AnsiString ReasonString() const;
  void SetReasonString(const AnsiString& reason) { reason_ = reason; }
  const AnsiString& ContentType() const { return contentType_; }
  void SetContentType(const AnsiString& type) { contentType_ = type; }
  // The content not sent yet: the whole page, unless the response is streaming (below).
  const AnsiString& Content() const { return content_; }
  void SetContent(AnsiString content) { content_ = std::move(content); }
  // Adds a piece to the content. A response whose binding can send as it goes (a stream
  // threshold set) sends status, headers and the content so far once the content reaches the
  // threshold, and from then on the content each time it fills to the threshold again, so a
  // page of any length holds about that much in memory. A streaming response's headers carry
  // no Content-Length (the server frames the body). Raises what the binding raises when the
  // server refuses the content, after which nothing more can reach the client.
  void WriteContent(std::string_view piece) {
    if (content_.empty() && piece.size() >= streamThreshold_) return SendPiece(piece);  // no copy
    content_.append(piece);
    if (content_.size() >= streamThreshold_) FlushContent();
  }
  // Whether status and headers are out and the content goes out as it is written.
  bool Streaming() const { return streaming_; }
  const AnsiString& Location() const { return location_; }
  void SetLocation(const AnsiString& location) { location_ = location; }
  // Further headers as "Name=Value" lines.
  classes::TStrings* CustomHeaders() const { return const_cast<classes::TStringList*>(&customHeaders_); }
  void SetCustomHeader(const AnsiString& name, const AnsiString& value);

  // "200 OK"
  AnsiString StatusLine() const;
  // The header block: Content-Type, Content-Length (not while streaming), Location and the
  // custom headers, each line ended by CR LF, then an empty line.
  AnsiString HeaderText() const;

  bool Sent() const { return sent_; }
  // Sends status, headers and content once (for a streaming response: the rest of the
  // content); later calls do nothing. The base class only marks the response sent (for
  // bindings that collect it afterwards, and for tests).
  void SendResponse();
  void SendRedirect(const AnsiString& uri);

 protected:
  virtual void DoSendResponse() {}
  // For bindings that can send a response in pieces: the content size from which WriteContent
  // streams, and the two steps of streaming, status and headers once, then each piece.
  void SetStreamThreshold(std::size_t bytes) { streamThreshold_ = bytes ? bytes : SIZE_MAX; }
  virtual void DoSendHeader() {}
  virtual void DoSendContent(std::string_view) {}

 private:
  TWebRequest* request_;
  int statusCode_ = 200;
  AnsiString reason_, contentType_ = kDefaultContentType, content_, location_;
  classes::TStringList customHeaders_;
  bool sent_ = false, streaming_ = false;
  std::size_t streamThreshold_ = SIZE_MAX;

  // Sends what the content holds (status and headers first, the first time) and empties it.
  void FlushContent();
  // Sends a piece of content (status and headers first, the first time).
  void SendPiece(std::string_view piece);
};

// ---- actions ---------------------------------------------------------------------------

class TWebModule;
class TCustomContentProducer;

using THTTPMethodEvent =
    classes::TEvent<void(TObject* Sender, TWebRequest* Request, TWebResponse* Response, bool& Handled)>;

class TWebActionItem : public classes::TCollectionItem {
  KW_CLASS(TWebActionItem, classes::TCollectionItem)
  explicit TWebActionItem(classes::TCollection* collection);
  void Assign(const classes::TPersistent* source) override;

  // Only one item of a collection is the default: setting it clears the others.
  bool Default() const { return default_; }
  void SetDefault(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  TMethodType MethodType() const { return methodType_; }
  void SetMethodType(TMethodType type) { methodType_ = type; }
  const AnsiString& Name() const { return name_; }
  // Raises EWebBrokerException "Duplicate action name <name>" for a name another item has.
  void SetName(const AnsiString& name);
  const AnsiString& PathInfo() const { return pathInfo_; }
  void SetPathInfo(const AnsiString& path) { pathInfo_ = path; }
  TCustomContentProducer* Producer() const { return producer_; }
  void SetProducer(TCustomContentProducer* producer) { producer_ = producer; }
  const THTTPMethodEvent& OnAction() const { return onAction_; }
  void SetOnAction(THTTPMethodEvent e) { onAction_ = std::move(e); }
  AnsiString DisplayName() const override { return name_; }

  // Whether the item takes the request: enabled, of the request's method (or any), and its
  // PathInfo as a mask matching the whole path information.
  bool Matches(const TWebRequest& request) const;
  // Runs the item for a request it takes (or unconditionally when `asDefault` and it is the
  // default item): the producer's content, then OnAction with Handled preset to true.
  // Returns whether the request was handled; false when the item did not take it.
  bool DispatchAction(TWebRequest* request, TWebResponse* response, bool asDefault);

  static void Publish(classes::Published<TWebActionItem>& p);

 private:
  bool default_ = false, enabled_ = true;
  TMethodType methodType_ = mtAny;
  AnsiString name_, pathInfo_;
  TCustomContentProducer* producer_ = nullptr;
  THTTPMethodEvent onAction_;
};

class TWebActionItems : public classes::TCollection {
  KW_CLASS(TWebActionItems, classes::TCollection)
  explicit TWebActionItems(TWebModule* module);
  TWebActionItem* Items(int index) const { return static_cast<TWebActionItem*>(TCollection::Items(index)); }
  TWebActionItem* Add() { return static_cast<TWebActionItem*>(TCollection::Add()); }
  TWebModule* WebModule() const { return module_; }

 private:
  TWebModule* module_;
};

// ---- producers -------------------------------------------------------------------------

// A component that produces a page's content for an action or a handler.
class TCustomContentProducer : public TComponent {
  KW_CLASS(TCustomContentProducer, TComponent)
  explicit TCustomContentProducer(TComponent* owner) : TComponent(owner) {}
  virtual AnsiString Content() = 0;
  // The web module that owns the producer, through which it sees the request being served.
  TWebModule* Dispatcher() const;
};

// ---- the web module --------------------------------------------------------------------

// A data module that dispatches requests to its actions. A derived module class reads its
// stored module (the RCDATA resource named after the class) in its constructor with
// LoadStoredModule.
class TWebModule : public classes::TDataModule {
  KW_CLASS(TWebModule, classes::TDataModule)
  explicit TWebModule(TComponent* owner);
  ~TWebModule() override;

  TWebActionItems* Actions() const { return const_cast<TWebActionItems*>(&actions_); }
  void SetActions(TWebActionItems* actions) { actions_.Assign(actions); }
  const THTTPMethodEvent& BeforeDispatch() const { return beforeDispatch_; }
  void SetBeforeDispatch(THTTPMethodEvent e) { beforeDispatch_ = std::move(e); }
  const THTTPMethodEvent& AfterDispatch() const { return afterDispatch_; }
  void SetAfterDispatch(THTTPMethodEvent e) { afterDispatch_ = std::move(e); }
  // The request and response being dispatched, null between requests.
  TWebRequest* Request() const { return request_; }
  TWebResponse* Response() const { return response_; }
  TWebActionItem* ActionByName(const AnsiString& name) const;

  // BeforeDispatch (Handled preset to false; true ends the dispatch), then the first item that
  // takes the request, in collection order, until one leaves Handled true; then the default
  // item without any test; then AfterDispatch. Returns whether the request was handled.
  bool DispatchAction(TWebRequest* request, TWebResponse* response);

  void Notification(TComponent* component, classes::TOperation operation) override;
  static void Publish(classes::Published<TWebModule>& p);

 protected:
  // Reads the stored module RCDATA/<class name> of `module` into this instance and runs
  // OnCreate. Raises EResNotFound when the module has no such resource, and whatever reading
  // raises (a form-file error, a data set that cannot open).
  void LoadStoredModule(rtl::HMODULE module);

 private:
  TWebActionItems actions_;
  THTTPMethodEvent beforeDispatch_, afterDispatch_;
  TWebRequest* request_ = nullptr;
  TWebResponse* response_ = nullptr;
};

}  // namespace web
