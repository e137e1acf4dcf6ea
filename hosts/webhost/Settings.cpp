// Settings of kwhttpd (see Settings.h). Every flag has an environment variable with the same
// meaning, so a service file can configure the server without a command line.
#include "Settings.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace webhost {

namespace {

// Turns the environment and the command line into one HostSettings, checking each value before it
// is stored. The kOptions table pairs a flag and a variable with one Apply function, so both
// sources share the same parsing and range checks. ParseSettings walks that table for the
// environment first and then goes through argv, so a flag overwrites what a variable set. Values
// that don't pass raise SettingsError with the name the user wrote, be it flag or variable.
unsigned long long ParseNumber(const std::string& name, const std::string& text, unsigned long long min,
                               unsigned long long max) {
  // This check must come before std::stoull, which would accept a sign, leading spaces or trailing
  // text. Eighteen digits at most also keep the value below the 64-bit limit, so the conversion
  // can't overflow.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
    throw SettingsError(name + ": '" + text + "' is not a number");
  unsigned long long v = std::stoull(text);
  if (v < min || v > max)
    throw SettingsError(name + ": " + text + " is outside " + std::to_string(min) + ".." + std::to_string(max));
  return v;
}

// An address to listen on must name its port: ADDR:PORT or [IPv6]:PORT, the port in 0…65535.
void CheckListenAddress(const std::string& name, const std::string& text) {
  // The last colon separates the port, because an IPv6 address has colons of its own. For
  // "[::1]:8080" it is at index 5 and the character before it must be ']'. Without brackets it
  // must be the only colon, so "::1:80" is refused.
  size_t colon = text.rfind(':');
  bool bracketed = !text.empty() && text[0] == '[';
  // The order matters: std::stoul runs only once the port is known to be one to five digits. The
  // limit of 6 counts the colon, so ":65535" fits and ":065535" does not.
  bool ok = colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
            (!bracketed || text[colon - 1] == ']') && (bracketed || text.find(':') == colon) &&
            text.find_first_not_of("0123456789", colon + 1) == std::string::npos && text.size() - colon <= 6 &&
            std::stoul(text.substr(colon + 1)) <= 65535;
  if (!ok) throw SettingsError(name + ": '" + text + "' is not ADDR:PORT");
}

// Matching is case-sensitive. Empty text counts as false, so a variable that is set but blank
// turns the switch off instead of raising an error.
bool ParseBool(const std::string& name, const std::string& text) {
  if (text == "1" || text == "true" || text == "yes" || text == "on") return true;
  if (text == "0" || text == "false" || text == "no" || text == "off" || text.empty()) return false;
  throw SettingsError(name + ": '" + text + "' is not 0 or 1");
}

// Falls back to "." when getcwd fails, for instance because the path is longer than the buffer.
std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// One setting by its flag and environment names.
struct Option {
  const char* Flag;
  const char* Env;
  // `name` is only for error messages: the variable's name or the flag, whichever supplied the
  // value. The lambdas in the table must stay without captures to convert to this plain function
  // pointer.
  void (*Apply)(HostSettings&, const std::string& name, const std::string& value);
};

// An entry here is enough to make a setting available as both flag and variable, and its flag
// always takes a value. That is why --log, --mount and --help are handled in ParseSettings
// instead.
const Option kOptions[] = {
    {"--listen", "KW_HTTPD_LISTEN",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       CheckListenAddress(n, v);
       s.Http.Listen = v;
     }},
    {"--threads", "KW_HTTPD_THREADS",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       // The upper bound passed to ParseNumber makes the narrowing cast lossless here and in the
       // entries below. Zero is accepted because it asks for a count based on the CPUs.
       s.Http.Threads = static_cast<unsigned>(ParseNumber(n, v, 0, 1024));
     }},
    {"--connection-limit", "KW_HTTPD_CONNECTION_LIMIT",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.ConnectionLimit = static_cast<unsigned>(ParseNumber(n, v, 1, 1000000));
     }},
    {"--client-limit", "KW_HTTPD_CLIENT_LIMIT",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.ClientLimit = static_cast<unsigned>(ParseNumber(n, v, 1, 1000000));
     }},
    {"--header-timeout", "KW_HTTPD_HEADER_TIMEOUT",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.HeadTimeoutSeconds = static_cast<unsigned>(ParseNumber(n, v, 1, 86400));
     }},
    {"--timeout", "KW_HTTPD_TIMEOUT",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.TimeoutSeconds = static_cast<unsigned>(ParseNumber(n, v, 1, 86400));
     }},
    {"--body-timeout", "KW_HTTPD_BODY_TIMEOUT",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.BodyTimeoutSeconds = static_cast<unsigned>(ParseNumber(n, v, 1, 86400));
     }},
    {"--min-body-rate", "KW_HTTPD_MIN_BODY_RATE",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.MinBodyRate = static_cast<unsigned>(ParseNumber(n, v, 0, 1u << 30));
     }},
    {"--max-header", "KW_HTTPD_MAX_HEADER",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.MaxHeaderBytes = ParseNumber(n, v, 1024, 1024 * 1024);
     }},
    {"--max-body", "KW_HTTPD_MAX_BODY",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Http.MaxBodyBytes = ParseNumber(n, v, 0, 1ull << 30);
     }},
    {"--preload", "KW_HTTPD_PRELOAD",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Ecb.PreloadBytes = ParseNumber(n, v, 0, 1ull << 30);
     }},
    {"--stream-threshold", "KW_HTTPD_STREAM_THRESHOLD",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       s.Ecb.StreamThreshold = ParseNumber(n, v, 0, 1ull << 30);
     }},
    {"--document-root", "KW_HTTPD_DOCUMENT_ROOT",
     [](HostSettings& s, const std::string&, const std::string& v) { s.Ecb.DocumentRoot = v; }},
    {"--shutdown-grace", "KW_HTTPD_SHUTDOWN_GRACE",
     [](HostSettings& s, const std::string& n, const std::string& v) {
       // Given in whole seconds but stored in milliseconds; chrono converts, so 10 becomes 10000.
       s.ShutdownGrace = std::chrono::seconds(ParseNumber(n, v, 0, 3600));
     }},
};

}  // namespace

HostSettings ParseSettings(int argc, char** argv, const char* (*getenv)(const char*)) {
  HostSettings s;
  // Set before either source is read, so that a variable or flag can replace it.
  s.Ecb.DocumentRoot = CurrentDirectory();
  // Only an unset variable is skipped. One set to an empty string still reaches Apply, where a
  // numeric setting rejects it.
  for (const Option& o : kOptions)
    if (const char* v = getenv(o.Env)) o.Apply(s, o.Env, v);
  if (const char* v = getenv("KW_HTTPD_LOG")) s.Http.Log = ParseBool("KW_HTTPD_LOG", v);

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool inlineValue = false;
    // Splits "--flag=value" at the first '=', so "--max-body=4096" leaves "--max-body" in `arg`
    // and "4096" in `value`. "--mount=/app=app.so" is kept whole, since its own value contains an
    // '='.
    if (size_t eq = arg.find('=');
        arg.rfind("--", 0) == 0 && eq != std::string::npos && arg.compare(0, eq, "--mount") != 0) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
      inlineValue = true;
    }
    // Taking the value from the following argument advances the loop's `i`, so that argument isn't
    // read again as an option. Call it at most once per option. An inline value wins even when
    // empty.
    auto next = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= argc) throw SettingsError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help, so a bad option elsewhere on the line still throws.
      s.Help = true;
    } else if (arg == "--log") {
      s.Http.Log = true;
    } else if (arg == "--mount" || arg.rfind("--mount=", 0) == 0) {
      std::string mount = arg == "--mount" ? next() : arg.substr(8);
      // The first '=' ends the prefix, so a module path may contain more of them: "/a=x=y.so"
      // gives "/a" and "x=y.so". Neither side may be empty.
      size_t eq = mount.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == mount.size())
        throw SettingsError("--mount: '" + mount + "' is not PREFIX=MODULE.so");
      // Mounts accumulate in command-line order, whereas repeating another option replaces its
      // earlier value.
      s.Mounts.emplace_back(mount.substr(0, eq), mount.substr(eq + 1));
    } else {
      const Option* option = nullptr;
      for (const Option& o : kOptions)
        if (arg == o.Flag) option = &o;
      if (!option) throw SettingsError("unknown option '" + arg + "' (see --help)");
      option->Apply(s, arg, next());
    }
  }
  if (!s.Help && s.Mounts.empty()) throw SettingsError("at least one --mount PREFIX=MODULE.so is needed");
  // Copied last, once both the variable and the flag have had their say, so the two parts agree on
  // logging.
  s.Ecb.Log = s.Http.Log;
  return s;
}

// The defaults in parentheses are plain text, not read from the settings structs; change both
// together.
std::string UsageText() {
  return "usage: kwhttpd [options] --mount PREFIX=MODULE.so [--mount ...]\n"
         "\n"
         "Serves web extensions over HTTP: a request under PREFIX goes to MODULE.so with the\n"
         "rest of its path as path information.\n"
         "\n"
         "  --listen ADDR:PORT        address to listen on (127.0.0.1:8080; port 0 picks one)\n"
         "  --mount PREFIX=MODULE.so  serve an extension under a URL prefix (repeatable)\n"
         "  --threads N               worker threads (0 = one per usable CPU, 4 to 32)\n"
         "  --connection-limit N      open connections at most (16384)\n"
         "  --client-limit N          open connections from one client address at most while\n"
         "                            every slot is taken (256)\n"
         "  --timeout SECONDS         close a connection idle this long (30)\n"
         "  --header-timeout SECONDS  answer 408 to a request head not complete this long after\n"
         "                            its first byte (10)\n"
         "  --body-timeout SECONDS    answer 408 to a body not complete this long after its head,\n"
         "                            plus a second per --min-body-rate bytes received (20)\n"
         "  --min-body-rate BYTES     the bytes per second a body must keep up (1024)\n"
         "  --max-header BYTES        request line and headers at most (16384), else 431\n"
         "  --max-body BYTES          request body at most (1048576), else 413\n"
         "  --preload BYTES           body bytes handed to the extension up front (49152)\n"
         "  --stream-threshold BYTES  a response body past this goes out as it is produced,\n"
         "                            chunked, instead of being held whole (262144)\n"
         "  --document-root DIR       root for PATH_TRANSLATED (current directory)\n"
         "  --shutdown-grace SECONDS  time for requests in flight at shutdown (10)\n"
         "  --log                     one line per request on stderr (common log format)\n"
         "Each option can also be set as KW_HTTPD_<NAME> (KW_HTTPD_LISTEN, KW_HTTPD_MAX_BODY, ...).\n";
}

}  // namespace webhost
