// Remote activation end to end: kwcomd in one network namespace, the client in another, joined
// by a veth pair that the test makes. The client half is this same program, started again inside
// the client's namespace with KW_COMD_TEST_SERVER naming the service; its tests (RemoteClient.*)
// skip when run on their own.
#include <arpa/inet.h>
#include <capnp/rpc-twoparty.h>
#include <capnp/rpc.capnp.h>
#include <capnp/schema.capnp.h>
#include <capnp/serialize.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <kj/compat/tls.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "activex/OleCtl.h"
#include "clockpane/ClockPane_TLB.h"
#include "com/Activation.h"
#include "com/ComClient.h"
#include "com/Remote.h"
#include "comrpc/ComRpc.capnp.h"
#include "comrpc/Wire.h"
#include "kwtest/KwcomProbe_TLB.h"
#include "tallydispatch/TallyDispatch_TLB.h"
#include "tallyhost/TallyHost_TLB.h"

extern char** environ;

namespace {

using namespace com;

const std::string kBin = KW_BIN_DIR;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

pid_t SpawnProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out);

// Runs argv with extra environment entries; its exit status (-1 when it could not start).
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& out = "") {
  pid_t pid = SpawnProgram(argv, env, out);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts argv with extra environment entries, its output appended to `out`; its pid, or -1.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out) {
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.push_back(*e);
  envStore.insert(envStore.end(), env.begin(), env.end());
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : envStore) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- the client half, run inside the client's namespace ----

std::string Server() {
  return Env("KW_COMD_TEST_SERVER");
}

// A sequence of Inserta values (R: Reinicia), then what Maximo, Minimo and Media give.
struct TallyCase {
  const char* name;
  std::vector<int64_t> ops;  // values to insert; kReset for Reinicia
  int32_t maximo, minimo;
  bool hasMedia;
  int32_t media;
};
constexpr int64_t kReset = INT64_MIN;

const TallyCase kTallyCases[] = {
    {"new object", {}, 0, 0, false, 0},
    {"5 -3 10", {5, -3, 10}, 10, -3, true, 4},
    {"mean truncates toward zero", {-7, 2}, 2, -7, true, -2},
    {"one negative value", {-4}, -4, -4, true, -4},
    {"ties", {3, 3}, 3, 3, true, 3},
    {"reset", {1, 2, 3, kReset}, 0, 0, false, 0},
    {"reset then 9", {1, 2, kReset, 9}, 9, 9, true, 9},
    {"sum wraps", {2147483647, 1}, 2147483647, 1, true, -1073741824},
};

void RunTallyCase(TallyHost_TLB::IEstadistica* e, const TallyCase& c, const char* where) {
  SCOPED_TRACE(std::string(where) + ": " + c.name);
  for (int64_t v : c.ops) ASSERT_EQ(v == kReset ? e->Reinicia() : e->Inserta(static_cast<int32_t>(v)), S_OK);
  int32_t r = 777;
  EXPECT_EQ(e->Maximo(&r), S_OK);
  EXPECT_EQ(r, c.maximo);
  EXPECT_EQ(e->Minimo(&r), S_OK);
  EXPECT_EQ(r, c.minimo);
  r = 777;
  if (c.hasMedia) {
    EXPECT_EQ(e->Media(&r), S_OK);
    EXPECT_EQ(r, c.media);
  } else {
    EXPECT_EQ(e->Media(&r), S_FALSE);
    EXPECT_EQ(r, 777) << "the caller's variable is left as it was";
  }
}

TEST(RemoteClient, TallyHostBehavesAsInProcess) {
  if (Server().empty()) GTEST_SKIP() << "runs inside the client namespace only";
  for (const TallyCase& c : kTallyCases) {
    auto local = TallyHost_TLB::CoEstadistica::Create();
    RunTallyCase(local.Get(), c, "in process");
    auto remote = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
    RunTallyCase(remote.Get(), c, "remote");
  }
  // Two remote objects keep separate statistics; the custom interface offers no IDispatch.
  auto a = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
  auto b = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
  a->Inserta(8);
  int32_t r = 0;
  EXPECT_EQ(b->Maximo(&r), S_OK);
  EXPECT_EQ(r, 0);
  ComPtr<IDispatch> disp;
  EXPECT_EQ(a->QueryInterface(IDispatch::Iid, disp.PutVoid()), E_NOINTERFACE);
}

std::string ErrorDescription(std::string* source = nullptr) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return "<none>";
  Bstr d, s;
  info->GetDescription(d.Put());
  info->GetSource(s.Put());
  if (source) *source = rtl::WideToUtf8(s.Wide());
  return rtl::WideToUtf8(d.Wide());
}

TEST(RemoteClient, AutoEstadisticaEarlyAndLateBound) {
  if (Server().empty()) GTEST_SKIP() << "runs inside the client namespace only";
  auto early = TallyDispatch_TLB::CoAutoEstadistica::CreateRemote(Server());
  // A failing Media brings its error information back.
  int32_t r = 777;
  EXPECT_EQ(early->Media(&r), E_UNEXPECTED);
  EXPECT_EQ(r, 777);
  std::string source;
  EXPECT_EQ(ErrorDescription(&source), "Division by zero");
  EXPECT_EQ(source, "TallyDispatch.AutoEstadistica");
  for (int v : {5, -3, 10}) ASSERT_EQ(early->Inserta(v), S_OK);

  // The same object by name through IDispatch.
  ComPtr<IDispatch> late;
  ASSERT_EQ(early->QueryInterface(IDispatch::Iid, late.PutVoid()), S_OK);
  UINT count = 0;
  EXPECT_EQ(late->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  auto call = [&](const char16_t* name, std::vector<VARIANT> args, VARIANT* result, EXCEPINFO* excep) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = late->GetIDsOfNames(GUID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return late->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, result, excep, nullptr);
  };
  Variant v;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 20;
  EXPECT_EQ(call(u"Inserta", {arg}, nullptr, nullptr), S_OK);
  EXPECT_EQ(call(u"Maximo", {}, &v, nullptr), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 20);
  EXPECT_EQ(call(u"Media", {}, &v, nullptr), S_OK);
  EXPECT_EQ(v.lVal, 8);  // (5 - 3 + 10 + 20) / 4
  DISPID id = 0;
  LPOLESTR bad[] = {const_cast<LPOLESTR>(u"NoSuchMember")};
  EXPECT_EQ(late->GetIDsOfNames(GUID_NULL, bad, 1, 0, &id), DISP_E_UNKNOWNNAME);

  EXPECT_EQ(call(u"Reinicia", {}, nullptr, nullptr), S_OK);
  EXCEPINFO excep{};
  EXPECT_EQ(call(u"Media", {}, &v, &excep), DISP_E_EXCEPTION);
  EXPECT_EQ(excep.scode, E_UNEXPECTED);
  ASSERT_NE(excep.bstrDescription, nullptr);
  EXPECT_EQ(rtl::WideToUtf8(excep.bstrDescription), "Division by zero");
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
}

ComPtr<IUnknown> Identity(IUnknown* p) {
  ComPtr<IUnknown> u;
  if (p) p->QueryInterface(IUnknown::Iid, u.PutVoid());
  return u;
}

// The references an object of this process has (it is asked by adding one and taking it away).
ULONG RefsOf(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

// Interface pointers cross in both directions: an object of the client given to a remote object
// is called back by name, comes back as itself, and is let go when the server drops it; a remote
// object passed and returned is the one proxy of that object; the server sees the same object
// passed twice as the same.
TEST(RemoteClient, InterfacePointersCrossBothWays) {
  if (Server().empty()) GTEST_SKIP() << "runs inside the client namespace only";
  using KwcomProbe_TLB::IProbe;
  auto remote = KwcomProbe_TLB::CoProbe::CreateRemote(Server());
  auto other = KwcomProbe_TLB::CoProbe::CreateRemote(Server());
  auto local = KwcomProbe_TLB::CoProbe::Create();
  ASSERT_EQ(local->set_Nombre(Bstr(u"cliente").Get()), S_OK);
  const ULONG before = RefsOf(local.Get());

  ASSERT_EQ(remote->_set_Otro(local.As<IDispatch>().Get()), S_OK);
  EXPECT_GT(RefsOf(local.Get()), before) << "the server holds the client's object";
  // The server calls the client's object back, reading and writing by name.
  Variant result;
  ASSERT_EQ(remote->Llama(Bstr(u"Nombre").Get(), Variant(), &result), S_OK) << ErrorDescription();
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(rtl::WideToUtf8(result.bstrVal), "cliente");
  Variant seven;
  seven.vt = VT_I4;
  seven.lVal = 7;
  Variant none;
  ASSERT_EQ(remote->Llama(Bstr(u"Cuenta").Get(), seven, &none), S_OK) << ErrorDescription();
  int32_t cuenta = 0;
  EXPECT_EQ(local->get_Cuenta(&cuenta), S_OK);
  EXPECT_EQ(cuenta, 7);
  // It comes back as itself.
  ComPtr<IDispatch> back;
  ASSERT_EQ(remote->get_Otro(back.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Identity(back.Get()).Get(), Identity(local.Get()).Get());
  back = nullptr;

  // The server sees one object passed twice as one, and two as two.
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(remote->Mismo(local.Get(), local.As<IDispatch>().Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  EXPECT_EQ(remote->Mismo(other.Get(), other.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_TRUE);
  EXPECT_EQ(remote->Mismo(other.Get(), local.Get(), &same), S_OK);
  EXPECT_EQ(same, VARIANT_FALSE);

  // A remote object passed and returned is the one proxy of that object, and works as such.
  ASSERT_EQ(remote->_set_Otro(other.As<IDispatch>().Get()), S_OK);
  ASSERT_EQ(remote->get_Otro(back.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Identity(back.Get()).Get(), Identity(other.Get()).Get());
  ComPtr<IProbe> typed;
  ASSERT_EQ(back->QueryInterface(IProbe::Iid, typed.PutVoid()), S_OK);
  EXPECT_EQ(typed->set_Cuenta(5), S_OK);
  EXPECT_EQ(other->get_Cuenta(&cuenta), S_OK);
  EXPECT_EQ(cuenta, 5);
  Variant count;
  ASSERT_EQ(remote->Llama(Bstr(u"Cuenta").Get(), Variant(), &count), S_OK) << ErrorDescription();
  EXPECT_EQ(count.vt, VT_I4);
  EXPECT_EQ(count.lVal, 5);

  // An interface that no type information here describes is refused, saying why.
  const GUID unknown = ParseGUID("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  ComPtr<IUnknown> missing;
  EXPECT_EQ(back->QueryInterface(unknown, missing.PutVoid()), E_NOINTERFACE);
  EXPECT_NE(ErrorDescription().find("cannot be used remotely"), std::string::npos);

  // The client's object is let go once the server no longer holds it.
  bool released = false;
  for (int i = 0; i < 100 && !released; ++i) {
    released = RefsOf(local.Get()) == before;
    if (!released) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(released) << RefsOf(local.Get()) << " references, " << before << " before";
}

// An event sink of the client: what the probe's Cambio events carried, and on which thread.
class ProbeSink final : public IDispatch {
 public:
  HRESULT KW_STDCALL QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::Iid && iid != IDispatch::Iid && iid != KwcomProbe_TLB::DIID_DProbeEvents) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG KW_STDCALL AddRef() override { return ++refs; }
  ULONG KW_STDCALL Release() override { return --refs; }  // lives on the test's stack
  HRESULT KW_STDCALL GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT KW_STDCALL GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT KW_STDCALL GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT KW_STDCALL Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != 1 || !params || params->cArgs != 1 || params->rgvarg[0].vt != VT_I4) return DISP_E_MEMBERNOTFOUND;
    values.push_back(params->rgvarg[0].lVal);
    thread = std::this_thread::get_id();
    return S_OK;
  }
  std::atomic<ULONG> refs{1};
  std::vector<int32_t> values;
  std::thread::id thread;
};

// The client's sink, given to the connection point of a remote object, receives its events
// while it is connected, on the thread that made the call that fired them.
TEST(RemoteClient, ConnectionPointsCarryEventsBack) {
  if (Server().empty()) GTEST_SKIP() << "runs inside the client namespace only";
  auto remote = KwcomProbe_TLB::CoProbe::CreateRemote(Server());
  ComPtr<activex::IConnectionPointContainer> container;
  ASSERT_EQ(remote->QueryInterface(activex::IConnectionPointContainer::Iid, container.PutVoid()), S_OK);
  ComPtr<activex::IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(KwcomProbe_TLB::DIID_DProbeEvents, point.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<activex::IConnectionPoint> none;
  EXPECT_EQ(container->FindConnectionPoint(IDispatch::Iid, none.ReleaseAndGetAddressOf()), CONNECT_E_NOCONNECTION);
  GUID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, KwcomProbe_TLB::DIID_DProbeEvents);
  ComPtr<activex::IConnectionPointContainer> again;
  ASSERT_EQ(point->GetConnectionPointContainer(again.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(Identity(again.Get()).Get(), Identity(remote.Get()).Get());

  ProbeSink sink;
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK) << ErrorDescription();
  EXPECT_NE(cookie, 0u);
  ASSERT_EQ(remote->set_Cuenta(3), S_OK);
  ASSERT_EQ(remote->set_Cuenta(-8), S_OK);
  EXPECT_EQ(sink.values, (std::vector<int32_t>{3, -8}));
  EXPECT_EQ(sink.thread, std::this_thread::get_id());
  ASSERT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(remote->set_Cuenta(4), S_OK);
  EXPECT_EQ(sink.values.size(), 2u) << "no events once disconnected";
  // The server lets the sink go.
  for (int i = 0; i < 100 && sink.refs != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sink.refs.load(), 1u);
}

// With KW_COM_PIPELINE=1, members that take nothing back are sent without waiting: they run in
// order, a later call sees them all, and a failure among them is the reply of the next call,
// which is not made.
TEST(RemoteClient, PipelinedCallsKeepOrderAndReportFailures) {
  if (Server().empty()) GTEST_SKIP() << "runs inside the client namespace only";
  setenv("KW_COM_PIPELINE", "1", 1);
  auto remote = KwcomProbe_TLB::CoProbe::CreateRemote(Server());
  unsetenv("KW_COM_PIPELINE");
  for (int32_t i = 1; i <= 3000; ++i) ASSERT_EQ(remote->set_Cuenta(i), S_OK);
  int32_t cuenta = 0;
  EXPECT_EQ(remote->get_Cuenta(&cuenta), S_OK);
  EXPECT_EQ(cuenta, 3000);
  Variant value;
  EXPECT_EQ(remote->set_Item(7, value), S_OK) << "sent, not yet answered";
  cuenta = 0;
  EXPECT_EQ(remote->get_Cuenta(&cuenta), E_INVALIDARG) << "the earlier failure";
  EXPECT_EQ(cuenta, 0) << "and the call is not made";
  EXPECT_EQ(remote->get_Cuenta(&cuenta), S_OK);
  EXPECT_EQ(cuenta, 3000);
}

// Each refusal the service makes: the activation fails, and no object is ever handed out.
TEST(RemoteClient, Refused) {
  const std::string expect = Env("KW_COMD_TEST_EXPECT");
  if (Server().empty() || expect.empty()) GTEST_SKIP() << "runs inside the client namespace only";
  ComPtr<IUnknown> object;
  try {
    if (expect == "class")
      object = CreateRemoteComObject(rtl::Utf8ToWide(Server()), ClockPane_TLB::CLASS_RelojX);
    else
      object = CreateRemoteComObject(rtl::Utf8ToWide(Server()), TallyHost_TLB::CLASS_Estadistica);
    ADD_FAILURE() << "activated although it should be refused";
  } catch (const EOleSysError& e) {
    if (expect == "class")
      EXPECT_EQ(e.ErrorCode(), E_ACCESSDENIED);
    else
      EXPECT_TRUE(FAILED(e.ErrorCode()));
  }
}

// The surrogate is killed between two calls (the host half does it when told): the next call
// fails with RPC_E_DISCONNECTED at once, and a new activation starts a new surrogate.
TEST(RemoteClient, SurrogateKilled) {
  const std::string signal = Env("KW_COMD_TEST_SIGNAL");
  if (Server().empty() || signal.empty()) GTEST_SKIP() << "runs inside the client namespace only";
  auto e = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
  ASSERT_EQ(e->Inserta(1), S_OK);
  // An object of this process that a surrogate holds.
  auto probe = KwcomProbe_TLB::CoProbe::CreateRemote(Server());
  auto local = KwcomProbe_TLB::CoProbe::Create();
  const ULONG before = RefsOf(local.Get());
  ASSERT_EQ(probe->_set_Otro(local.As<IDispatch>().Get()), S_OK);
  EXPECT_GT(RefsOf(local.Get()), before);
  std::ofstream(signal + ".ready") << "ready";
  for (int i = 0; i < 200 && access((signal + ".killed").c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(access((signal + ".killed").c_str(), F_OK), 0) << "the surrogate was never killed";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(e->Inserta(2), remote::RPC_E_DISCONNECTED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  int32_t r = 0;
  EXPECT_EQ(e->Maximo(&r), remote::RPC_E_DISCONNECTED);
  EXPECT_EQ(probe->get_Cuenta(&r), remote::RPC_E_DISCONNECTED);
  // What the dead surrogate held of this process is let go once the service has dropped its
  // connection to the surrogate: within its next round, a second or so, but on a loaded machine
  // it can take longer; the lease (30 s) is the bound the service promises.
  for (int i = 0; i < 1600 && RefsOf(local.Get()) != before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(RefsOf(local.Get()), before);
  auto again = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
  EXPECT_EQ(again->Inserta(5), S_OK);
  EXPECT_EQ(again->Maximo(&r), S_OK);
  EXPECT_EQ(r, 5);
}

// Holds an object until the host half kills this process.
TEST(RemoteClient, HoldsAnObjectUntilKilled) {
  const std::string signal = Env("KW_COMD_TEST_SIGNAL");
  if (Server().empty() || signal.empty()) GTEST_SKIP() << "runs inside the client namespace only";
  auto e = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
  ASSERT_EQ(e->Inserta(1), S_OK);
  std::ofstream(signal + ".ready") << "ready";
  std::this_thread::sleep_for(std::chrono::seconds(20));
  ADD_FAILURE() << "not killed";
}

// 64 clients at once, each with an object of its own and 1000 calls, every result exact.
TEST(RemoteClient, ManyClientsAtOnce) {
  if (Server().empty() || Env("KW_COMD_TEST_LOAD").empty()) GTEST_SKIP() << "runs inside the client namespace only";
  constexpr int kClients = 64, kCalls = 1000;
  std::vector<std::thread> clients;
  std::vector<int> faults(kClients, 0);
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([c, &faults] {
      try {
        auto e = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
        int64_t sum = 0;
        for (int i = 0; i < kCalls - 3; ++i) {
          int32_t v = (i * 7919 + c * 104729) % 20001 - 10000;
          sum += v;
          if (e->Inserta(v) != S_OK) ++faults[c];
        }
        int32_t mx = 0, mn = 0, mean = 0;
        int32_t expectMax = INT32_MIN, expectMin = INT32_MAX;
        for (int i = 0; i < kCalls - 3; ++i) {
          int32_t v = (i * 7919 + c * 104729) % 20001 - 10000;
          expectMax = std::max(expectMax, v);
          expectMin = std::min(expectMin, v);
        }
        if (e->Maximo(&mx) != S_OK || mx != expectMax) ++faults[c];
        if (e->Minimo(&mn) != S_OK || mn != expectMin) ++faults[c];
        if (e->Media(&mean) != S_OK || mean != static_cast<int32_t>(sum / (kCalls - 3))) ++faults[c];
      } catch (...) {
        ++faults[c];
      }
    });
  for (auto& t : clients) t.join();
  for (int c = 0; c < kClients; ++c) EXPECT_EQ(faults[c], 0) << "client " << c;
}

// The words of an RPC message framed for the wire.
std::vector<unsigned char> Framed(capnp::MessageBuilder& message) {
  auto words = capnp::messageToFlatArray(message);
  auto bytes = words.asBytes();
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// One of the malformed messages an authenticated client sends, by kind: random bytes, a
// truncated frame, a frame announcing an oversize segment, a frame of random words, a call of
// the activation service nested too deep, a call whose parameters are of the wrong shape, a call
// on a capability that was never handed out, and a well-formed call cut short.
std::vector<unsigned char> MalformedMessage(int kind, uint32_t (*next)(void*), void* rng) {
  auto randomBytes = [&](std::size_t n) {
    std::vector<unsigned char> b(n);
    for (auto& c : b) c = static_cast<unsigned char>(next(rng) >> 16);
    return b;
  };
  auto call = [&](capnp::MallocMessageBuilder& m, uint32_t question) {
    auto c = m.initRoot<capnp::rpc::Message>().initCall();
    c.setQuestionId(question);
    c.initTarget().initPromisedAnswer().setQuestionId(0);  // the bootstrap capability
    c.setInterfaceId(capnp::typeId<comrpc::Activator>());
    c.setMethodId(0);
    return c;
  };
  auto bootstrapThen = [&](std::vector<unsigned char> rest) {
    capnp::MallocMessageBuilder m;
    m.initRoot<capnp::rpc::Message>().initBootstrap().setQuestionId(0);
    auto out = Framed(m);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  switch (kind) {
    case 0:
      return randomBytes(1 + next(rng) % 64);
    case 1:
      return {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F, 1, 2};
    case 2: {  // one segment of 2^28 words, far beyond the limit, then a little of it
      std::vector<unsigned char> b = {0, 0, 0, 0, 0, 0, 0, 0x10};
      auto tail = randomBytes(64);
      b.insert(b.end(), tail.begin(), tail.end());
      return b;
    }
    case 3: {  // a frame of one segment of 16 random words
      std::vector<unsigned char> b = {0, 0, 0, 0, 16, 0, 0, 0};
      auto body = randomBytes(16 * 8);
      b.insert(b.end(), body.begin(), body.end());
      return b;
    }
    case 4: {  // parameters nested 100 deep
      capnp::MallocMessageBuilder m;
      auto type = call(m, 1).initParams().initContent().initAs<capnp::schema::Type>();
      for (int i = 0; i < 100; ++i) type = type.initList().initElementType();
      return bootstrapThen(Framed(m));
    }
    case 5: {  // parameters that are text, not the call's struct
      capnp::MallocMessageBuilder m;
      call(m, 1).initParams().initContent().setAs<capnp::Text>("not an activation");
      return bootstrapThen(Framed(m));
    }
    case 6: {  // a call on an import that does not exist
      capnp::MallocMessageBuilder m;
      auto c = m.initRoot<capnp::rpc::Message>().initCall();
      c.setQuestionId(7);
      c.initTarget().setImportedCap(12345);
      c.setInterfaceId(capnp::typeId<comrpc::RemoteObject>());
      return Framed(m);
    }
    default: {  // a well-formed activation cut short
      capnp::MallocMessageBuilder m;
      auto params = call(m, 1).initParams().initContent().initAs<comrpc::Activator::ActivateParams>();
      params.initClsid(16);
      params.initIid(16);
      auto whole = bootstrapThen(Framed(m));
      whole.resize(whole.size() - 1 - next(rng) % 24);
      return whole;
    }
  }
}

// Bytes that are no TLS, and messages inside authenticated connections that are no valid RPC
// message: each such connection is closed, and the service goes on answering.
TEST(RemoteClient, MalformedTrafficLeavesTheServiceAnswering) {
  if (Server().empty() || Env("KW_COMD_TEST_GARBAGE").empty()) GTEST_SKIP() << "runs inside the client namespace only";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(4135);
  inet_pton(AF_INET, Server().c_str(), &to.sin_addr);
  auto connectTcp = [&] {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  };
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_use_certificate_file(ctx, Env("KW_COM_CLIENT_CERT").c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_use_PrivateKey_file(ctx, Env("KW_COM_CLIENT_KEY").c_str(), SSL_FILETYPE_PEM);
  uint32_t seed = 12345;
  auto next = [](void* s) { return *static_cast<uint32_t*>(s) = *static_cast<uint32_t*>(s) * 1103515245u + 12345u; };
  constexpr int kPlain = 2000, kMessages = 8000, kKinds = 8;
  for (int i = 0; i < kPlain + kMessages; ++i) {
    int fd = connectTcp();
    ASSERT_GE(fd, 0) << "connection " << i;
    if (i < kPlain) {
      auto junk = MalformedMessage(i % 2, next, &seed);
      ASSERT_GT(write(fd, junk.data(), junk.size()), 0);
    } else {
      auto message = MalformedMessage(i % kKinds, next, &seed);
      SSL* ssl = SSL_new(ctx);
      SSL_set_fd(ssl, fd);
      ASSERT_EQ(SSL_connect(ssl), 1) << "handshake " << i;
      SSL_write(ssl, message.data(), static_cast<int>(message.size()));
      SSL_shutdown(ssl);  // the message ends here: a cut one stays cut
      char buf[256];
      while (SSL_read(ssl, buf, sizeof buf) > 0) {
      }
      SSL_free(ssl);
    }
    shutdown(fd, SHUT_WR);
    char buf[256];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
  }
  SSL_CTX_free(ctx);
  auto e = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
  EXPECT_EQ(e->Inserta(4), S_OK);
  int32_t r = 0;
  EXPECT_EQ(e->Maximo(&r), S_OK);
  EXPECT_EQ(r, 4);
}

// The surrogate's own port, which clients reach directly once the service activated an object
// for them: it takes only clients whose certificate the CA signed, and of those only the one
// the service issued a ticket for, once.
TEST(RemoteClient, TheSurrogatesPortTakesATicketOnceFromItsHolderOnly) {
  if (Server().empty() || Env("KW_COMD_TEST_DIRECT").empty()) GTEST_SKIP() << "runs inside the client namespace only";
  auto io = kj::setupAsyncIo();
  auto& timer = io.provider->getTimer();
  auto pem = [](const std::string& path) { return ReadText(path); };
  const std::string caPem = pem(Env("KW_COM_CLIENT_CA")), certPem = pem(Env("KW_COM_CLIENT_CERT")),
                    keyPem = pem(Env("KW_COM_CLIENT_KEY"));
  kj::TlsCertificate ca(kj::StringPtr(caPem.c_str()));
  kj::TlsKeypair keypair{kj::TlsPrivateKey(kj::StringPtr(keyPem.c_str())),
                         kj::TlsCertificate(kj::StringPtr(certPem.c_str()))};
  auto tlsFor = [&](bool withCertificate) {
    kj::TlsContext::Options o;
    o.useSystemTrustStore = false;
    o.trustedCertificates = kj::arrayPtr(&ca, 1);
    if (withCertificate) o.defaultKeypair = keypair;
    return kj::heap<kj::TlsContext>(kj::mv(o));
  };
  auto tls = tlsFor(true), anonymous = tlsFor(false);
  struct Peer {
    kj::Own<kj::AsyncIoStream> stream;
    kj::Own<capnp::TwoPartyClient> rpc;
  };
  auto connect = [&](kj::TlsContext& context, unsigned port) {
    auto address = io.provider->getNetwork().parseAddress(Server(), port).wait(io.waitScope);
    auto stream = context.wrapClient(address->connect().wait(io.waitScope), Server()).wait(io.waitScope);
    Peer p;
    p.stream = kj::mv(stream);
    p.rpc = kj::heap<capnp::TwoPartyClient>(*p.stream);
    return p;
  };
  // The service's answer to an activation carries the surrogate's port and a ticket.
  Peer service = connect(*tls, 4135);
  auto activate = service.rpc->bootstrap().castAs<comrpc::Activator>().activateRequest();
  activate.setClsid(comrpc::GuidBytes(StringToGUID("{04358C48-9CDD-11D3-924B-00C0DF803B5F}")));
  activate.setIid(comrpc::GuidBytes(IUnknown::Iid));
  auto activated = activate.send().wait(io.waitScope);
  ASSERT_EQ(activated.getHresult(), S_OK);
  const unsigned port = activated.getPort();
  ASSERT_NE(port, 0u);
  auto ticket = kj::heapArray<kj::byte>(activated.getTicket());
  ASSERT_EQ(ticket.size(), 32u);
  auto redeem = [&](Peer& p, kj::ArrayPtr<const kj::byte> t) -> HRESULT {
    auto req = p.rpc->bootstrap().castAs<comrpc::Redeemer>().redeemRequest();
    req.setTicket(t);
    auto answer =
        timer.timeoutAfter(5 * kj::SECONDS, req.send())
            .then(
                [](capnp::Response<comrpc::Redeemer::RedeemResults> r) { return static_cast<HRESULT>(r.getHresult()); },
                [](kj::Exception&&) { return static_cast<HRESULT>(RPC_S_SERVER_UNAVAILABLE_HR); });
    return answer.wait(io.waitScope);
  };
  // No certificate: the connection is refused, the ticket not taken.
  {
    auto address = io.provider->getNetwork().parseAddress(Server(), port).wait(io.waitScope);
    auto handshake =
        anonymous->wrapClient(address->connect().wait(io.waitScope), Server()).then([](kj::Own<kj::AsyncIoStream> s) {
          auto buf = kj::heapArray<kj::byte>(1);
          return s->tryRead(buf.begin(), 1, 1).attach(kj::mv(s), kj::mv(buf));
        });
    EXPECT_EQ(timer.timeoutAfter(5 * kj::SECONDS, kj::mv(handshake))
                  .then([](size_t n) { return n; }, [](kj::Exception&&) { return size_t{0}; })
                  .wait(io.waitScope),
              0u);
  }
  Peer direct = connect(*tls, port);
  auto forged = kj::heapArray<kj::byte>(ticket.asPtr());
  forged[0] ^= 1;
  EXPECT_EQ(redeem(direct, forged), E_ACCESSDENIED);
  EXPECT_EQ(redeem(direct, ticket), S_OK);
  EXPECT_EQ(redeem(direct, ticket), E_ACCESSDENIED) << "a ticket is good once";
}

// The service stops answering (the host half stops it when told): the call gives up with
// RPC_E_TIMEOUT after KW_COM_CALL_TIMEOUT seconds, and never hangs.
TEST(RemoteClient, AServiceThatStopsAnsweringTimesOut) {
  const std::string signal = Env("KW_COMD_TEST_SIGNAL");
  if (Server().empty() || signal.empty()) GTEST_SKIP() << "runs inside the client namespace only";
  auto e = TallyHost_TLB::CoEstadistica::CreateRemote(Server());
  ASSERT_EQ(e->Inserta(1), S_OK);
  std::ofstream(signal + ".ready") << "ready";
  for (int i = 0; i < 200 && access((signal + ".stopped").c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(e->Inserta(2), remote::RPC_E_TIMEOUT);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(10));
}

// ---- the host half: namespaces, service, registries ----

class Namespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || RunProgram({"ip", "netns", "add", ns_ + "s"}) != 0)
      GTEST_SKIP() << "cannot create network namespaces here (needs root and iproute2)";
    made_ = true;
    ASSERT_EQ(RunProgram({"ip", "netns", "add", ns_ + "c"}), 0);
    ASSERT_EQ(RunProgram({"ip", "link", "add", ns_ + "a", "type", "veth", "peer", "name", ns_ + "b"}), 0);
    ASSERT_EQ(RunProgram({"ip", "link", "set", ns_ + "a", "netns", ns_ + "s"}), 0);
    ASSERT_EQ(RunProgram({"ip", "link", "set", ns_ + "b", "netns", ns_ + "c"}), 0);
    for (auto [side, dev, addr] : {std::tuple{"s", "a", "10.231.0.1/24"}, std::tuple{"c", "b", "10.231.0.2/24"}}) {
      ASSERT_EQ(RunProgram({"ip", "-n", ns_ + side, "addr", "add", addr, "dev", ns_ + dev}), 0);
      ASSERT_EQ(RunProgram({"ip", "-n", ns_ + side, "link", "set", ns_ + dev, "up"}), 0);
      ASSERT_EQ(RunProgram({"ip", "-n", ns_ + side, "link", "set", "lo", "up"}), 0);
    }
    char tmpl[] = "/tmp/kwcomd_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(
        RunProgram({kBin + "/kwcomd", "--init", dir_ + "/certs", "--init-name", "10.231.0.1"}, {}, dir_ + "/init.log"),
        0);
    ASSERT_EQ(
        RunProgram({kBin + "/kwcomd", "--init", dir_ + "/other", "--init-name", "10.231.0.1"}, {}, dir_ + "/init.log"),
        0);
    const std::vector<std::string> servers = {kBin + "/TallyHost.so", kBin + "/TallyDispatch.so",
                                              kBin + "/ClockPane.ocx", KW_PROBE_SERVER};
    for (const char* side : {"server", "client"}) {
      std::vector<std::string> cmd = {kBin + "/kwregsvr"};
      cmd.insert(cmd.end(), servers.begin(), servers.end());
      ASSERT_EQ(RunProgram(cmd, {"KW_REGISTRY=" + dir_ + "/" + side + ".reg"}, dir_ + "/reg.log"), 0)
          << ReadText(dir_ + "/reg.log");
    }
    for (const char* clsid : {"{04358C48-9CDD-11D3-924B-00C0DF803B5F}", "{5E70E828-9D3D-11D3-A0A9-0000B0DF8189}",
                              "{3D2B6A72-8E1C-4B5F-9A47-1C6E0F2D8B90}"})
      ASSERT_EQ(RunProgram({kBin + "/kwregsvr", "--remote-allow", clsid, "kwcom-client"},
                           {"KW_REGISTRY=" + dir_ + "/server.reg"}, dir_ + "/reg.log"),
                0);
  }

  void TearDown() override {
    if (service_ > 0) {
      kill(service_, SIGTERM);
      waitpid(service_, nullptr, 0);
    }
    if (made_) {
      RunProgram({"ip", "netns", "del", ns_ + "s"});
      RunProgram({"ip", "netns", "del", ns_ + "c"});
    }
    if (!dir_.empty()) RunProgram({"rm", "-rf", dir_});
  }

  void StartService() {
    const std::string log = dir_ + "/kwcomd.log";
    std::vector<std::string> argv = {"ip",
                                     "netns",
                                     "exec",
                                     ns_ + "s",
                                     "env",
                                     "KW_REGISTRY=" + dir_ + "/server.reg",
                                     kBin + "/kwcomd",
                                     "--listen",
                                     "10.231.0.1:4135",
                                     "--ca",
                                     dir_ + "/certs/ca.pem",
                                     "--cert",
                                     dir_ + "/certs/server.pem",
                                     "--key",
                                     dir_ + "/certs/server.key"};
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_EQ(posix_spawnp(&service_, "ip", &actions, nullptr, a.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 100 && ServiceLog().find("listening") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(ServiceLog().find("listening"), std::string::npos) << ServiceLog();
  }

  std::string ServiceLog() { return ReadText(dir_ + "/kwcomd.log"); }

  // Runs the client's timeout test (a 2-second KW_COM_CALL_TIMEOUT), `silence` making the
  // server side stop answering once the client holds its object; `restore` after the client ended.
  void ExpectClientTimesOutWhen(const std::function<void()>& silence, const std::function<void()>& restore = {}) {
    const std::string signal = dir_ + "/silence";
    auto env = Certs("certs");
    env.push_back("KW_COMD_TEST_SIGNAL=" + signal);
    env.push_back("KW_COM_CALL_TIMEOUT=2");
    pid_t client = SpawnProgram(ClientCommand("RemoteClient.AServiceThatStops*", env), {}, dir_ + "/client.log");
    ASSERT_GT(client, 0);
    for (int i = 0; i < 200 && access((signal + ".ready").c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    silence();
    std::ofstream(signal + ".stopped") << "stopped";
    int status = 0;
    waitpid(client, &status, 0);
    if (restore) restore();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir_ + "/client.log");
  }

  // Runs the client tests matching `filter` inside the client namespace; their exit status.
  int Client(const std::string& filter, const std::vector<std::string>& env) {
    return RunProgram(ClientCommand(filter, env), {}, dir_ + "/client.log");
  }

  // The client's command line: these settings, then `env` (which may override them).
  std::vector<std::string> ClientCommand(const std::string& filter, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {"ip",
                                     "netns",
                                     "exec",
                                     ns_ + "c",
                                     "env",
                                     "KW_REGISTRY=" + dir_ + "/client.reg",
                                     "KW_COMD_TEST_SERVER=10.231.0.1",
                                     "KW_COM_CALL_TIMEOUT=10"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(self_);
    argv.push_back("--gtest_filter=" + filter);
    return argv;
  }

  std::vector<std::string> Certs(const std::string& set) {
    return {"KW_COM_CLIENT_CA=" + dir_ + "/certs/ca.pem", "KW_COM_CLIENT_CERT=" + dir_ + "/" + set + "/client.pem",
            "KW_COM_CLIENT_KEY=" + dir_ + "/" + set + "/client.key"};
  }

  const std::string ns_ = "kwc" + std::to_string(getpid());
  const std::string self_ = [] {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
  }();
  std::string dir_;
  pid_t service_ = -1;
  bool made_ = false;
};

TEST_F(Namespaces, RefusalsThenTheStatisticsServersAcrossMachines) {
  StartService();
  // Refusals first: none of them may start a surrogate.
  EXPECT_EQ(Client("RemoteClient.Refused", {"KW_COMD_TEST_EXPECT=tls", "KW_COM_CLIENT_CA=" + dir_ + "/certs/ca.pem"}),
            0)
      << ReadText(dir_ + "/client.log");
  auto other = Certs("other");
  other.push_back("KW_COMD_TEST_EXPECT=tls");
  EXPECT_EQ(Client("RemoteClient.Refused", other), 0) << ReadText(dir_ + "/client.log");
  auto mine = Certs("certs");
  auto refusedClass = mine;
  refusedClass.push_back("KW_COMD_TEST_EXPECT=class");
  EXPECT_EQ(Client("RemoteClient.Refused", refusedClass), 0) << ReadText(dir_ + "/client.log");
  std::string log = ServiceLog();
  EXPECT_NE(log.find("refused a connection from"), std::string::npos) << log;
  EXPECT_NE(log.find("refused {5FCADFD6-6281-11D2-ADB9-00C0DF803B5F} for \"kwcom-client\""), std::string::npos) << log;
  EXPECT_EQ(log.find("started surrogate"), std::string::npos) << log;
  EXPECT_EQ(log.find("activated"), std::string::npos) << log;

  auto direct = mine;
  direct.push_back("KW_COMD_TEST_DIRECT=1");
  EXPECT_EQ(Client("RemoteClient.TheSurrogatesPort*", direct), 0) << ReadText(dir_ + "/client.log");
  EXPECT_EQ(Client("RemoteClient.TallyHost*:RemoteClient.AutoEstadistica*:RemoteClient.InterfacePointers*:"
                   "RemoteClient.ConnectionPoints*:RemoteClient.Pipelined*",
                   mine),
            0)
      << ReadText(dir_ + "/client.log");
  // The command line's late-bound calls reach the remote object the same way.
  std::vector<std::string> kwcall = {"ip", "netns", "exec", ns_ + "c", "env", "KW_REGISTRY=" + dir_ + "/client.reg"};
  kwcall.insert(kwcall.end(), mine.begin(), mine.end());
  kwcall.push_back(kBin + "/kwcall");
  for (const char* a : {"--machine", "10.231.0.1:4135", "TallyDispatch.AutoEstadistica", "Inserta", "4", "--",
                        "Inserta", "7", "--", "Media"})
    kwcall.push_back(a);
  EXPECT_EQ(RunProgram(kwcall, {}, dir_ + "/kwcall.log"), 0) << ReadText(dir_ + "/kwcall.log");
  EXPECT_EQ(ReadText(dir_ + "/kwcall.log"), "5\n");
  // A program's TOleServer component with ConnectKind ckRemote and RemoteMachineName.
  std::vector<std::string> component = {"ip", "netns", "exec", ns_ + "c", "env", "KW_REGISTRY=" + dir_ + "/client.reg"};
  component.insert(component.end(), mine.begin(), mine.end());
  component.push_back(kBin + "/estadistica_cliente");
  for (const char* a : {"--machine", "10.231.0.1", "5", "-3", "10"}) component.push_back(a);
  EXPECT_EQ(RunProgram(component, {}, dir_ + "/component.log"), 0) << ReadText(dir_ + "/component.log");
  EXPECT_EQ(ReadText(dir_ + "/component.log"), "maximo 10, minimo -3, media 4\n");
  // And so do scripts.
  std::vector<std::string> python = {"ip",
                                     "netns",
                                     "exec",
                                     ns_ + "c",
                                     "env",
                                     "KW_REGISTRY=" + dir_ + "/client.reg",
                                     "PYTHONPATH=" KW_PYTHON_PATH,  // NOLINT(bugprone-suspicious-missing-comma)
                                     "ASAN_OPTIONS=detect_leaks=0"};
  if (*KW_PYTHON_PRELOAD) python.push_back(KW_PYTHON_PRELOAD);
  python.insert(python.end(), mine.begin(), mine.end());
  for (const char* a : {"python3", "-c",
                        "import kwcom\n"
                        "o = kwcom.Dispatch('TallyDispatch.AutoEstadistica', machine='10.231.0.1')\n"
                        "o.Inserta(4); o.Inserta('6'); print(o.Media())\n"
                        "try:\n    o.Reinicia(); o.Media()\n"
                        "except kwcom.ComError as e:\n    print(e.description)\n"})
    python.push_back(a);
  EXPECT_EQ(RunProgram(python, {}, dir_ + "/python.log"), 0) << ReadText(dir_ + "/python.log");
  EXPECT_EQ(ReadText(dir_ + "/python.log"), "5\nDivision by zero\n");
  log = ServiceLog();
  EXPECT_NE(log.find("activated {04358C48-9CDD-11D3-924B-00C0DF803B5F} for \"kwcom-client\""), std::string::npos)
      << log;
  EXPECT_NE(log.find("activated {5E70E828-9D3D-11D3-A0A9-0000B0DF8189} for \"kwcom-client\""), std::string::npos)
      << log;
}

TEST_F(Namespaces, AKilledSurrogateDisconnectsItsClientsAndIsStartedAgain) {
  StartService();
  const std::string signal = dir_ + "/signal";
  pid_t surrogate = -1;
  int killed = 0;
  {
    auto env = Certs("certs");
    env.push_back("KW_COMD_TEST_SIGNAL=" + signal);
    std::thread t([&] { EXPECT_EQ(Client("RemoteClient.SurrogateKilled", env), 0) << ReadText(dir_ + "/client.log"); });
    for (int i = 0; i < 200 && access((signal + ".ready").c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Every surrogate the client's objects live in.
    std::string log = ServiceLog();
    for (auto at = log.find("started surrogate "); at != std::string::npos;
         at = log.find("started surrogate ", at + 1)) {
      surrogate = static_cast<pid_t>(std::atoi(log.c_str() + at + 18));
      if (surrogate > 0 && kill(surrogate, SIGKILL) == 0) ++killed;
    }
    EXPECT_EQ(killed, 2) << log;
    std::ofstream(signal + ".killed") << "killed";
    t.join();
  }
  std::string log = ServiceLog();
  int started = 0;
  for (auto at = log.find("started surrogate "); at != std::string::npos; at = log.find("started surrogate ", at + 1))
    ++started;
  EXPECT_GT(started, killed) << "a surrogate started again\n" << log;
}

// A client that dies releases what it held: the surrogate, left without objects, is ended.
TEST_F(Namespaces, AKilledClientsObjectsAreReleasedAndTheSurrogateEnds) {
  StartService();
  const std::string signal = dir_ + "/held";
  auto env = Certs("certs");
  env.push_back("KW_COMD_TEST_SIGNAL=" + signal);
  pid_t client = SpawnProgram(ClientCommand("RemoteClient.HoldsAnObjectUntilKilled", env), {}, dir_ + "/client.log");
  ASSERT_GT(client, 0);
  for (int i = 0; i < 200 && access((signal + ".ready").c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string log = ServiceLog();
  auto at = log.find("started surrogate ");
  ASSERT_NE(at, std::string::npos) << log;
  const pid_t surrogate = static_cast<pid_t>(std::atoi(log.c_str() + at + 18));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(kill(surrogate, 0), 0) << "the surrogate lives while its object is held";
  kill(client, SIGKILL);
  waitpid(client, nullptr, 0);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ended =
        ServiceLog().find("surrogate " + std::to_string(surrogate) + " ended: no objects left") != std::string::npos;
  }
  EXPECT_TRUE(ended) << ServiceLog();
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = kill(surrogate, 0) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "the surrogate process exits";
}

TEST_F(Namespaces, ManyClientsAtOnceGetExactResults) {
  StartService();
  auto env = Certs("certs");
  env.push_back("KW_COMD_TEST_LOAD=1");
  EXPECT_EQ(Client("RemoteClient.ManyClientsAtOnce", env), 0) << ReadText(dir_ + "/client.log");
}

TEST_F(Namespaces, MalformedTrafficLeavesTheServiceAnswering) {
  StartService();
  auto env = Certs("certs");
  env.push_back("KW_COMD_TEST_GARBAGE=1");
  EXPECT_EQ(Client("RemoteClient.MalformedTraffic*", env), 0) << ReadText(dir_ + "/client.log");
}

// The service and its surrogates (which the clients reach directly) stop answering.
TEST_F(Namespaces, AServiceThatStopsAnsweringTimesOut) {
  StartService();
  std::vector<pid_t> stopped;
  auto each = [&](int signal) {
    for (pid_t pid : stopped) kill(pid, signal);
  };
  ExpectClientTimesOutWhen(
      [&] {
        stopped.push_back(service_);
        std::string log = ServiceLog();
        for (auto at = log.find("started surrogate "); at != std::string::npos;
             at = log.find("started surrogate ", at + 1))
          stopped.push_back(static_cast<pid_t>(std::atoi(log.c_str() + at + 18)));
        each(SIGSTOP);
      },
      [&] { each(SIGCONT); });
  EXPECT_GE(stopped.size(), 2u) << ServiceLog();
}

// The server side's packets are dropped (nftables inside its namespace) while a client holds an
// object: the next call gives up with RPC_E_TIMEOUT after KW_COM_CALL_TIMEOUT seconds.
TEST_F(Namespaces, AServerSideThatDropsEverythingTimesOut) {
  StartService();
  int dropped = -1;
  ExpectClientTimesOutWhen([&] {
    // One nft script of three commands, in pieces.
    dropped = RunProgram({"ip", "netns", "exec", ns_ + "s", "nft",
                          "add table inet kwdrop; "  // NOLINT(bugprone-suspicious-missing-comma)
                          "add chain inet kwdrop in { type filter hook input priority 0; policy drop; }; "
                          "add chain inet kwdrop out { type filter hook output priority 0; policy drop; }"},
                         {}, dir_ + "/nft.log");
  });
  EXPECT_EQ(dropped, 0) << ReadText(dir_ + "/nft.log");
}

}  // namespace
