// kwhttpd's settings: defaults, then KW_HTTPD_* environment variables, then command-line flags.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "EcbRequest.h"
#include "HttpServer.h"

namespace webhost {

struct HostSettings {
  HttpServerSettings Http;
  EcbSettings Ecb;
  std::chrono::milliseconds ShutdownGrace{10000};
  std::vector<std::pair<std::string, std::string>> Mounts;  // prefix, module file
  bool Help = false;
};

// A setting or flag that cannot be used; the message names it.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the environment (through `getenv`, so tests can pass their own) and the arguments.
// Throws SettingsError for an unknown flag, a missing or malformed value.
HostSettings ParseSettings(int argc, char** argv, const char* (*getenv)(const char*));

// The text of --help.
std::string UsageText();

}  // namespace webhost
