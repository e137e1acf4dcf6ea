// The glue between a parsed HTTP request and a web extension: an extension control block
// filled from the request, the four callbacks the extension reaches the server through, and
// the translation of what the extension wrote back into an HTTP response. Nothing here touches
// a socket; HttpServer does that.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HttpServer.h"
#include "web/Isapi.h"

namespace webhost {

class MountTable;

struct EcbSettings {
  std::string DocumentRoot;              // where PATH_TRANSLATED and URL mapping point
  std::size_t PreloadBytes = 48 * 1024;  // body bytes handed over in lpbData; ReadClient has the rest
  bool Log = false;                      // report extension faults on stderr
  // A response body that grows past this is sent as it is produced (chunked) instead of held.
  std::size_t StreamThreshold = 256 * 1024;
};

// The file a URL path maps to below `root`: "." and empty segments are dropped and ".." never
// climbs above the root, so the result always lies inside it. Anything after '?' is ignored.
std::string MapUrlToPath(std::string_view root, std::string_view url);

// Answers `request`: 404 when no extension is mounted at its path, otherwise whatever the
// mounted extension produces (see EcbRequest::Run).
void ServeExtensionRequest(const MountTable& mounts, const EcbSettings& settings, const HttpRequest& request,
                           HttpResponse& response);

class EcbRequest {
 public:
  EcbRequest(const HttpRequest& request, std::string_view scriptName, std::string_view pathInfo,
             const EcbSettings& settings);
  ~EcbRequest();
  EcbRequest(const EcbRequest&) = delete;
  EcbRequest& operator=(const EcbRequest&) = delete;

  EXTENSION_CONTROL_BLOCK* Ecb() { return &ecb_; }

  // Calls the extension and fills `response` with what it sent. A request that the extension
  // leaves pending is waited for until it calls HSE_REQ_DONE_WITH_SESSION. The server's own
  // 500 page replaces the response when the extension throws, sends an invalid status, or
  // returns HSE_STATUS_ERROR without having written anything; HSE_STATUS_ERROR after a
  // response closes the connection once it is sent.
  void Run(PFN_HTTPEXTENSIONPROC proc, HttpResponse& response);

  // The value of a server variable; false for an unknown name or an absent header.
  bool Variable(std::string_view name, std::string& value) const;

 private:
  static EcbRequest* FromHandle(HCONN handle);
  static BOOL GetServerVariableCallback(HCONN hConn, LPSTR name, LPVOID buffer, LPDWORD size);
  static BOOL WriteClientCallback(HCONN hConn, LPVOID buffer, LPDWORD bytes, DWORD reserved);
  static BOOL ReadClientCallback(HCONN hConn, LPVOID buffer, LPDWORD size);
  static BOOL ServerSupportCallback(HCONN hConn, DWORD request, LPVOID buffer, LPDWORD size, LPDWORD dataType);

  BOOL SendHeader(std::string_view status, std::string_view headerBlock, bool keepConnection);
  BOOL Redirect(std::string_view location);
  void CommitDefaultHeader();
  // Sends the body written so far down the server's stream (the head first, once); false when
  // the client is gone.
  bool FlushToStream();
  // Writes body bytes down the stream once it has begun; false when the client is gone.
  bool WriteToStream(std::string_view data);
  bool ClientWantsKeepAlive() const;

  static constexpr std::uint64_t kMagic = 0x4b57454342524551ull;  // "KWECBREQ"
  std::uint64_t magic_ = kMagic;
  const HttpRequest& request_;
  std::string_view scriptName_;
  std::string_view pathInfo_;
  const EcbSettings& settings_;
  EXTENSION_CONTROL_BLOCK ecb_;
  std::string method_, query_, pathInfoText_, pathTranslated_, contentType_;
  std::size_t readPosition_ = 0;

  std::mutex lock_;  // the extension may call in from other threads while a request is pending
  std::condition_variable doneSignal_;
  bool done_ = false;
  DWORD doneStatus_ = HSE_STATUS_SUCCESS;
  bool finished_ = false;

  bool headerSent_ = false;
  bool invalidResponse_ = false;
  bool closeConnection_ = false;
  unsigned status_ = 200;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string body_;
  HttpBodyStream* stream_ = nullptr;  // the server's, while Run is on
  bool streaming_ = false;            // the head has gone down the stream
  bool streamFailed_ = false;
};

}  // namespace webhost
