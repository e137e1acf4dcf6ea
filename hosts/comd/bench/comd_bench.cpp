// Remote calls over loopback TLS beside the same call in process: one Inserta round trip, Inserta
// pipelined, and
// CreateRemote of a class whose surrogate runs and of one whose surrogate must start. The service
// runs on 127.0.0.2, which the runtime does not count as this machine, so every remote call
// crosses the transport.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "com/ComClient.h"
#include "tallyhost/TallyHost_TLB.h"

extern char** environ;

namespace {

const std::string kBin = KW_BIN_DIR;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int RunQuiet(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// The service for the whole run: a private registry, test certificates, kwcomd on a free port.
struct Service {
  std::string dir, machine, log;
  pid_t pid = -1;
  Service() {
    char tmpl[] = "/tmp/kwcomd_bench.XXXXXX";
    dir = mkdtemp(tmpl);
    log = dir + "/kwcomd.log";
    setenv("KW_REGISTRY", (dir + "/registry.reg").c_str(), 1);
    RunQuiet(kBin + "/kwcomd --init " + dir + " --init-name 127.0.0.2");
    RunQuiet(kBin + "/kwregsvr " + kBin + "/TallyHost.so");
    RunQuiet(kBin + "/kwregsvr --remote-allow {04358C48-9CDD-11D3-924B-00C0DF803B5F} kwcom-client");
    setenv("KW_COM_CLIENT_CA", (dir + "/ca.pem").c_str(), 1);
    setenv("KW_COM_CLIENT_CERT", (dir + "/client.pem").c_str(), 1);
    setenv("KW_COM_CLIENT_KEY", (dir + "/client.key").c_str(), 1);
    std::string ca = dir + "/ca.pem", cert = dir + "/server.pem", key = dir + "/server.key", comd = kBin + "/kwcomd";
    char* argv[] = {comd.data(),
                    const_cast<char*>("--listen"),
                    const_cast<char*>("127.0.0.2:0"),
                    const_cast<char*>("--ca"),
                    ca.data(),
                    const_cast<char*>("--cert"),
                    cert.data(),
                    const_cast<char*>("--key"),
                    key.data(),
                    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn(&pid, comd.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && ReadText(log).find(" port ") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string text = ReadText(log);
    auto at = text.find(" port ");
    machine =
        "127.0.0.2:" + (at == std::string::npos ? std::string("0") : std::to_string(std::atoi(text.c_str() + at + 6)));
  }
  ~Service() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    RunQuiet("rm -rf " + dir);
  }
  // The surrogate started last, from the service's log.
  pid_t Surrogate() {
    std::string text = ReadText(log);
    auto at = text.rfind("started surrogate ");
    return at == std::string::npos ? -1 : static_cast<pid_t>(std::atoi(text.c_str() + at + 18));
  }
};

Service& TheService() {
  static Service s;
  return s;
}

void BM_InsertaInProcess(benchmark::State& state) {
  TheService();
  auto e = TallyHost_TLB::CoEstadistica::Create();
  for (auto _ : state) benchmark::DoNotOptimize(e->Inserta(3));
}
BENCHMARK(BM_InsertaInProcess);

void BM_InsertaRemote(benchmark::State& state) {
  static Service& service = TheService();  // started once, before the threads run
  auto e = TallyHost_TLB::CoEstadistica::CreateRemote(service.machine);
  for (auto _ : state) benchmark::DoNotOptimize(e->Inserta(3));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertaRemote)->UseRealTime();
// Calls from several client threads at once over the process's one connection: the throughput.
BENCHMARK(BM_InsertaRemote)->UseRealTime()->Threads(8)->Threads(32);

// Inserta sent without waiting (KW_COM_PIPELINE=1), one Maximo at the end waiting for them all.
void BM_InsertaRemotePipelined(benchmark::State& state) {
  setenv("KW_COM_PIPELINE", "1", 1);
  auto e = TallyHost_TLB::CoEstadistica::CreateRemote(TheService().machine);
  unsetenv("KW_COM_PIPELINE");
  for (auto _ : state) benchmark::DoNotOptimize(e->Inserta(3));
  int32_t r = 0;
  e->Maximo(&r);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertaRemotePipelined)->UseRealTime();

void BM_MaximoRemote(benchmark::State& state) {
  auto e = TallyHost_TLB::CoEstadistica::CreateRemote(TheService().machine);
  int32_t r = 0;
  for (auto _ : state) benchmark::DoNotOptimize(e->Maximo(&r));
}
BENCHMARK(BM_MaximoRemote)->UseRealTime();

void BM_CreateRemoteSurrogateRunning(benchmark::State& state) {
  auto keep = TallyHost_TLB::CoEstadistica::CreateRemote(TheService().machine);
  for (auto _ : state) benchmark::DoNotOptimize(TallyHost_TLB::CoEstadistica::CreateRemote(TheService().machine));
}
BENCHMARK(BM_CreateRemoteSurrogateRunning)->UseRealTime();

void BM_CreateRemoteSurrogateStarts(benchmark::State& state) {
  Service& s = TheService();
  TallyHost_TLB::CoEstadistica::CreateRemote(s.machine);
  for (auto _ : state) {
    state.PauseTiming();
    kill(s.Surrogate(), SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the service sees it end
    state.ResumeTiming();
    benchmark::DoNotOptimize(TallyHost_TLB::CoEstadistica::CreateRemote(s.machine));
  }
}
BENCHMARK(BM_CreateRemoteSurrogateStarts)->UseRealTime()->Iterations(50);

}  // namespace
