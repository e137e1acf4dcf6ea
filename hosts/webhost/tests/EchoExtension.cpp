// The echo test extension: answers by its path information, so that the host tests can drive
// every part of the extension interface from HTTP.
//
//   /echo            method, path, query, content type, body sizes and the whole body
//   /var?NAME        the server variable NAME through the buffer-size protocol
//   /hello           "hello" with an explicit header (the benchmark's reply)
//   /status          "404 Not Found" with an extra header
//   /keep-off        header sent with fKeepConn FALSE
//   /body-in-header  body text placed after the header block
//   /default         body only, no header
//   /redirect        a redirect to the query string
//   /map?URL         HSE_REQ_MAP_URL_TO_PATH of URL
//   /bad-status      an invalid status text
//   /error           HSE_STATUS_ERROR with nothing written
//   /error-page      its own 500 page, then HSE_STATUS_ERROR
//   /throw           a C++ exception out of HttpExtensionProc
//   /pending         finishes on another thread through HSE_REQ_DONE_WITH_SESSION
//   /sleep?MS        waits MS milliseconds, then "slept"
//   anything else    script name and path information
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "web/Isapi.h"

namespace {

std::string Variable(EXTENSION_CONTROL_BLOCK* ecb, const char* name) {
  // Start small on purpose: the first call must report the size it needs.
  std::vector<char> buffer(4);
  DWORD size = static_cast<DWORD>(buffer.size());
  if (ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name), buffer.data(), &size))
    return std::string(buffer.data(), size - 1);
  if (GetLastError() == ERROR_INVALID_INDEX) return "<invalid index>";
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return "<error " + std::to_string(GetLastError()) + ">";
  buffer.resize(size);
  if (!ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name), buffer.data(), &size)) return "<failed twice>";
  return std::string(buffer.data(), size - 1);
}

BOOL SendHeader(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const char* header) {
  return ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, const_cast<char*>(status), nullptr,
                                    reinterpret_cast<LPDWORD>(const_cast<char*>(header)));
}

void Write(EXTENSION_CONTROL_BLOCK* ecb, const std::string& text) {
  DWORD n = static_cast<DWORD>(text.size());
  ecb->WriteClient(ecb->ConnID, const_cast<char*>(text.data()), &n, HSE_IO_SYNC);
}

std::string ReadBody(EXTENSION_CONTROL_BLOCK* ecb) {
  std::string body(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
  char chunk[7000];  // an odd size, so that reads end in the middle of the body
  for (;;) {
    DWORD n = sizeof chunk;
    if (!ecb->ReadClient(ecb->ConnID, chunk, &n) || n == 0) break;
    body.append(chunk, n);
  }
  return body;
}

DWORD Echo(EXTENSION_CONTROL_BLOCK* ecb) {
  std::string path = ecb->lpszPathInfo;
  std::string query = ecb->lpszQueryString;
  const char* plain = "Content-Type: text/plain\r\n\r\n";

  if (path == "/echo") {
    std::string body = ReadBody(ecb);
    SendHeader(ecb, "200 OK", plain);
    Write(ecb, "method=" + std::string(ecb->lpszMethod) + "\npath=" + path + "\nquery=" + query +
                   "\ncontent_type=" + ecb->lpszContentType + "\ntotal=" + std::to_string(ecb->cbTotalBytes) +
                   "\navailable=" + std::to_string(ecb->cbAvailable) + "\nbody=" + body);
  } else if (path == "/var") {
    SendHeader(ecb, "200 OK", plain);
    Write(ecb, Variable(ecb, query.c_str()));
  } else if (path == "/hello") {
    SendHeader(ecb, "200 OK", "Content-Type: text/plain\r\n\r\n");
    Write(ecb, "hello");
  } else if (path == "/status") {
    SendHeader(ecb, "404 Not Found", "Content-Type: text/plain\r\nX-Echo: yes\r\n\r\n");
    Write(ecb, "nothing here");
  } else if (path == "/keep-off") {
    HSE_SEND_HEADER_EX_INFO info{};
    info.pszStatus = "201 Created";
    info.cchStatus = static_cast<DWORD>(std::strlen(info.pszStatus));
    info.pszHeader = plain;
    info.cchHeader = static_cast<DWORD>(std::strlen(plain));
    info.fKeepConn = FALSE;
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr);
    Write(ecb, "created");
  } else if (path == "/body-in-header") {
    SendHeader(ecb, "200 OK", "Content-Type: text/plain\r\n\r\nfirst part,");
    Write(ecb, " second part");
  } else if (path == "/default") {
    Write(ecb, "<p>no header</p>");
  } else if (path == "/redirect") {
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_URL_REDIRECT_RESP, const_cast<char*>(query.c_str()), nullptr,
                               nullptr);
  } else if (path == "/map") {
    char buffer[4096];
    std::strncpy(buffer, query.c_str(), sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    DWORD size = sizeof buffer;
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_MAP_URL_TO_PATH, buffer, &size, nullptr);
    SendHeader(ecb, "200 OK", plain);
    Write(ecb, buffer);
  } else if (path == "/bad-status") {
    SendHeader(ecb, "OK then", plain);
    Write(ecb, "ignored");
  } else if (path == "/error") {
    return HSE_STATUS_ERROR;
  } else if (path == "/error-page") {
    SendHeader(ecb, "500 Internal Server Error", "Content-Type: text/html\r\n\r\n");
    Write(ecb, "<html><body>EAbort: stopped</body></html>");
    return HSE_STATUS_ERROR;
  } else if (path == "/throw") {
    throw std::runtime_error("thrown by the echo extension");
  } else if (path == "/pending") {
    std::thread([ecb] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      SendHeader(ecb, "200 OK", "Content-Type: text/plain\r\n\r\n");
      Write(ecb, "finished later");
      DWORD status = HSE_STATUS_SUCCESS_AND_KEEP_CONN;
      ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_DONE_WITH_SESSION, &status, nullptr, nullptr);
    }).detach();
    return HSE_STATUS_PENDING;
  } else if (path == "/big") {
    // N bytes of a repeating alphabet, written 64 KiB at a time.
    std::size_t total = std::stoul(query);
    SendHeader(ecb, "200 OK", plain);
    std::string piece;
    for (std::size_t at = 0; at < total;) {
      piece.clear();
      for (; piece.size() < 64 * 1024 && at < total; ++at) piece.push_back(static_cast<char>('a' + at % 26));
      DWORD n = static_cast<DWORD>(piece.size());
      if (!ecb->WriteClient(ecb->ConnID, piece.data(), &n, 0)) break;
    }
  } else if (path == "/sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(query)));
    SendHeader(ecb, "200 OK", plain);
    Write(ecb, "slept");
  } else {
    SendHeader(ecb, "200 OK", plain);
    Write(ecb, "script=" + Variable(ecb, "SCRIPT_NAME") + "\npath=" + path);
  }
  return HSE_STATUS_SUCCESS;
}

}  // namespace

extern "C" KW_ISAPI_EXPORT DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* ecb) {
  return Echo(ecb);
}
