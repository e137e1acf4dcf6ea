// The statistics server's client wrapper: connecting on first use, results passed through
// unchanged, sharing an object with ConnectTo, reconnecting, and the assertion when no server
// interface can be had. The server is registered in a registry file of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "classes/Streaming.h"
#include "rtl/Resources.h"
#include "widgetkit/TallyHost_TLB.h"

using namespace TallyHost_TLB;
namespace fs = std::filesystem;

namespace {
class EstadisticaClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_ = fs::temp_directory_path() / ("kw_tally_client_" + std::to_string(::getpid()) + ".reg");
    setenv("KW_REGISTRY", registry_.c_str(), 1);
    server_ = rtl::LoadLibrary(std::string(KW_BIN_DIR) + "/TallyHost.so");
    ASSERT_NE(server_, nullptr) << rtl::LastLoadError();
    auto reg = reinterpret_cast<com::HRESULT (*)()>(rtl::GetProcAddress(server_, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), com::S_OK);
  }
  static void TearDownTestSuite() {
    rtl::FreeLibrary(server_);
    fs::remove(registry_);
    fs::remove(registry_.string() + ".lock");
  }
  static inline fs::path registry_;
  static inline rtl::HMODULE server_ = nullptr;
};
}  // namespace

TEST_F(EstadisticaClient, FirstOperationConnectsAndResultsPassThrough) {
  TEstadistica e(nullptr);
  EXPECT_FALSE(e.AutoConnect());
  EXPECT_EQ(e.ConnectKind(), activex::ckRunningOrNew);
  int32_t v = -7;
  EXPECT_EQ(e.Media(&v), com::S_FALSE);  // a new object has no values: untouched, no exception
  EXPECT_EQ(v, -7);
  EXPECT_EQ(e.Inserta(4), com::S_OK);
  EXPECT_EQ(e.Maximo(&v), com::S_OK);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(e.Inserta(10), com::S_OK);
  EXPECT_EQ(e.Media(&v), com::S_OK);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(e.Minimo(&v), com::S_OK);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(e.Reinicia(), com::S_OK);
  EXPECT_EQ(e.Maximo(nullptr), com::E_POINTER);  // failures come back as results, not exceptions
}

TEST_F(EstadisticaClient, ConnectToSharesOneObjectAndDisconnectStartsAnew) {
  com::ComPtr<IEstadistica> shared = CoEstadistica::Create();
  TEstadistica a(nullptr), b(nullptr);
  a.Inserta(1);  // a's own object, released by ConnectTo
  a.ConnectTo(shared.Get());
  b.ConnectTo(shared.Get());
  a.Inserta(5);
  b.Inserta(9);
  int32_t v = 0;
  EXPECT_EQ(a.Maximo(&v), com::S_OK);
  EXPECT_EQ(v, 9);
  b.Disconnect();
  EXPECT_EQ(b.Maximo(&v), com::S_OK);  // connects again, to a new, empty object
  EXPECT_EQ(v, 0);
  a.ConnectTo(nullptr);
  shared.Reset();
}

TEST_F(EstadisticaClient, NoInterfaceFailsWithTheUnitsAssertion) {
  TEstadistica e(nullptr);
  e.SetConnectKind(activex::ckAttachToInterface);
  try {
    e.Inserta(1);
    FAIL();
  } catch (const rtl::EAssertionFailed& x) {
    EXPECT_EQ(x.Message(),
              "DefaultInterface is NULL. Component is not connected to Server. You must call 'Connect' or "
              "'ConnectTo' before this operation (TallyHost_TLB, line 214)");
  }
}

TEST_F(EstadisticaClient, RemoteConnectionsAndAutomaticConnectionOnLoad) {
  TEstadistica local(nullptr);
  local.SetConnectKind(activex::ckRemote);
  local.SetRemoteMachineName("localhost");
  EXPECT_EQ(local.Inserta(3), com::S_OK);  // the local machine by name activates in process
  TEstadistica far(nullptr);
  far.SetConnectKind(activex::ckRemote);
  far.SetRemoteMachineName("127.0.0.2:1");  // nothing listens there
  EXPECT_THROW(far.Connect(), com::EOleSysError);
  // A form file that asks for an automatic connection to another machine fails as it loads.
  classes::RegisterClass(TEstadistica::ClassInfo());
  const char* text =
      "object M: TDataModule\n  object E: TEstadistica\n    AutoConnect = True\n"
      "    ConnectKind = ckRemote\n    RemoteMachineName = '127.0.0.2:1'\n  end\nend\n";
  classes::RegisterClass(classes::TDataModule::ClassInfo());
  EXPECT_THROW(classes::LoadComponent(text), com::EOleSysError);
  classes::TReadOptions designer;
  designer.Designing = true;  // the designer never connects
  EXPECT_NO_THROW(classes::LoadComponent(text, designer));
}
