// kwhttpd: an HTTP server that loads web extensions and serves them under URL prefixes.
//
//   kwhttpd --listen 127.0.0.1:8080 --mount /MagazineSite=build/bin/MagazineSite.so
//
// Start-up loads every extension (a module that fails to load stops the server with a message
// and exit code 1), then prints "kwhttpd: listening on URL" on stdout. SIGINT or SIGTERM stop
// it: no new connections, requests in flight finish, every extension is terminated and
// unloaded, exit code 0.
#include <limits.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EcbRequest.h"
#include "ExtensionModule.h"
#include "HttpServer.h"
#include "MountTable.h"
#include "Settings.h"
#include "ToolOptions.h"

namespace {

const char* Environment(const char* name) {
  return std::getenv(name);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace webhost;
  const std::string help = UsageText();
  if (auto answered = tool::AnswerHelpOrVersion(argc, argv, "kwhttpd", help.c_str())) return *answered;
  HostSettings settings;
  try {
    settings = ParseSettings(argc, argv, &Environment);
  } catch (const SettingsError& e) {
    return tool::UsageError(help.c_str(), "kwhttpd", e.what());
  }
  if (settings.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }

  // Large buffers (request and response bodies) come from their own mappings and go back to
  // the system when freed, however many came before: without a fixed threshold the allocator
  // raises it after the first large free and keeps a load's peak for good.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);

  // Signals are taken by sigwait below; block them before any thread exists so that no worker
  // receives them. Writes to a closed connection must fail, not kill the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // A file mounted under several prefixes is loaded (and initialised) once.
  std::vector<std::unique_ptr<ExtensionModule>> modules;
  std::map<std::string, ExtensionModule*> byFile;
  MountTable mounts;
  bool loadFailed = false;
  for (const auto& [prefix, file] : settings.Mounts) {
    try {
      char resolved[PATH_MAX];
      std::string key = realpath(file.c_str(), resolved) ? resolved : file;
      ExtensionModule*& module = byFile[key];
      if (!module) {
        modules.push_back(ExtensionModule::Load(file));
        module = modules.back().get();
      }
      mounts.Add(prefix, module);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kwhttpd: %s: %s\n", prefix.c_str(), e.what());
      loadFailed = true;
    }
  }
  if (loadFailed) return 1;

  HttpServer server(settings.Http, [&](const HttpRequest& request, HttpResponse& response) {
    ServeExtensionRequest(mounts, settings.Ecb, request, response);
  });
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwhttpd: %s\n", e.what());
    return 1;
  }
  std::printf("kwhttpd: listening on %s\n", server.Url().c_str());
  for (const auto& module : modules)
    if (settings.Http.Log)
      std::fprintf(stderr, "kwhttpd: loaded %s (version %u.%u)%s%s\n", module->Path().c_str(), module->Version() >> 16,
                   module->Version() & 0xffff, module->Description().empty() ? "" : ": ",
                   module->Description().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  server.Shutdown(settings.ShutdownGrace);
  for (auto& module : modules) module->Terminate();
  modules.clear();
  return 0;
}
