/*
 * Runs the administration tool in-process against a real administration server on a thread of its
 * own, over a registry file in a private folder. TAdminServerThread starts the server and blocks
 * until its listening port is known. RunTool and the TLS test's lambda parse a command line first
 * and only then connect, so a rejected line never reaches the server. Server-side state, such as a
 * device's stored password, is read through OnServerThread, so only the server's thread ever
 * touches the managers.
 */
#include "UAdminTool.h"

#include "../../foundation/net/NetTestHelpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "UMessageLoop.h"
#include "UMobileCameraServerAdminServer.h"
#include "UMobileCameraServerConfig.h"
#include "UMobileDevicePasswordManager.h"
#include "UMobileDevicesManager.h"
#include "URegistry.h"
#include "UReservedPort.h"
#include "USSLContext.h"
#include "UTemporaryFolder.h"

namespace roamlens {
namespace {

// An administration server with its configuration and devices on a thread of its own, over a
// private registry, as the service runs it.
class TAdminServerThread {
  // First: the folder outlives everything that uses it.
  const testkit::TTemporaryFolder FTemporary{"admin-tool"};
  // Bound to the folder's path; valid because FTemporary is declared, and so built, before this.
  const std::string& FFolder = FTemporary.Path();

public:
  explicit TAdminServerThread(std::string adminPassword, int32_t sslPort = 0) {
    // Set before the thread starts, so the configuration and device manager load from and save to
    // this folder's file instead of the host's store.
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, FFolder + "/machine.db");
    std::promise<uint16_t> port;
    std::future<uint16_t> ready = port.get_future();
    // Everything built here lives and dies on this thread, in the loop's order: Server is released
    // before Devices and Config, which it was connected to.
    FThread = std::thread([this, &port, adminPassword, sslPort] {
      FLoop = &TMessageLoop::Current();
      Config = std::make_unique<TMobileCameraServerConfig>();
      Config->Load();
      TMobileCameraServerConfigData data = Config->Data();
      data.General.AdminPassword = adminPassword;
      data.General.SaveAdminPassword = true;
      Config->Apply(data);
      Devices = std::make_unique<TMobileDevicesManager>();
      Devices->Initialize();
      Server = std::make_unique<TMobileCameraServerAdminServer>();
      ConnectAdministration(*Server, {}, *Config, *Devices);
      Server->SSLPort = sslPort;
      Server->BindAddressV4 = "127.0.0.1";
      Server->BindAddressV6 = "::1";
      Server->SetActive(true);
      // Fulfilled only once the server listens, so the constructor's wait below also means a
      // client may connect at once; FLoop is assigned before this, so the destructor can use it.
      port.set_value(Server->ListeningPort());
      FLoop->Run();
      Server.reset();
      Devices.reset();
      Config.reset();
      TMessageLoop::ReleaseCurrent();
    });
    // Blocks until the thread has reported its port.
    Port = ready.get();
  }
  ~TAdminServerThread() {
    // Quit ends Run on the server thread, which then releases its objects before the join returns;
    // only after that is the registry file name cleared.
    FLoop->Quit();
    FThread.join();
    TRegistryStore::SetFileName(HKEY_LOCAL_MACHINE, "");
  }

  // Runs Proc on the server's thread and waits for it.
  void OnServerThread(const std::function<void()>& proc) { FLoop->Send(proc); }

  // The port the server actually listens on, as reported by ListeningPort.
  uint16_t Port = 0;
  // Created and destroyed on the server thread; reach these through OnServerThread.
  std::unique_ptr<TMobileCameraServerConfig> Config;
  std::unique_ptr<TMobileDevicesManager> Devices;
  std::unique_ptr<TMobileCameraServerAdminServer> Server;

private:
  std::thread FThread;
  TMessageLoop* FLoop = nullptr;
};

// A tool run's exit code and the text it wrote to its two streams.
struct TRun {
  int code;
  std::string out;
  std::string err;
};

// Prepends the port and a 5000 ms timeout, so later arguments in args may override them; a line
// that does not parse gives Usage with the parser's message as err and sends nothing.
TRun RunTool(uint16_t port, std::vector<std::string> args) {
  args.insert(args.begin(), {"--port", std::to_string(port), "--timeout", "5000"});
  TAdminToolOptions options;
  bool help = false;
  std::string error;
  if (!ParseAdminToolOptions(args, options, help, error)) return {AdminExitCodes::Usage, "", error};
  std::ostringstream out, err;
  const int code = RunAdminTool(options, out, err);
  return {code, out.str(), err.str()};
}

TEST(AdminToolOptions, CommandLinesAreCheckedBeforeAnythingIsSent) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool help;
  };
  const Case cases[] = {
      {{"--help"}, false, true},
      {{"status"}, true, false},
      {{}, false, false},
      {{"reboot"}, false, false},
      {{"status", "extra"}, false, false},
      {{"device"}, false, false},
      {{"set-config"}, false, false},
      {{"--port", "0", "status"}, false, false},
      {{"--port", "70000", "status"}, false, false},
      {{"--frobnicate", "status"}, false, false},
      {{"--password"}, false, false},
      {{"add-device", "Phone1", "--description", "hall", "--inactive"}, true, false},
  };
  for (const Case& c : cases) {
    TAdminToolOptions options;
    // Starts as true so each case must itself set help; only --help leaves it true, with a false
    // return.
    bool help = true;
    std::string error;
    EXPECT_EQ(ParseAdminToolOptions(c.args, options, help, error), c.ok) << ::testing::PrintToString(c.args);
    EXPECT_EQ(help, c.help);
    // Any other rejection must explain itself.
    if (!c.ok && !c.help) {
      EXPECT_FALSE(error.empty());
    }
  }

  TAdminToolOptions tls;
  bool help = false;
  std::string error;
  // With no --password on the line, the password comes from this variable; it is removed straight
  // away so later tests do not inherit it.
  setenv("ROAMLENS_ADMIN_PASSWORD", "from-env", 1);
  ASSERT_TRUE(ParseAdminToolOptions({"--tls", "add-device", "P", "--inactive"}, tls, help, error));
  unsetenv("ROAMLENS_ADMIN_PASSWORD");
  // --tls without --port selects 8450.
  EXPECT_EQ(tls.Client.Port, 8450);
  EXPECT_EQ(tls.Password, "from-env");
  // --inactive records an explicit false, while an option left out, like --description, stays
  // unset.
  EXPECT_EQ(tls.Active, std::optional<bool>(false));
  EXPECT_FALSE(tls.Description.has_value());
  EXPECT_NE(AdminToolUsage().find("set-config"), std::string::npos);
}

TEST(AdminTool, AdministersDevicesAndTheConfigurationOfARunningServer) {
  TAdminServerThread service("pw");
  const std::vector<std::string> login = {"--password", "pw"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), login.begin(), login.end());
    return RunTool(service.Port, args);
  };

  TRun r = run({"status"});
  ASSERT_EQ(r.code, AdminExitCodes::Ok) << r.err;
  // A fresh server reports no device connections and no traffic.
  EXPECT_EQ(r.out, "DeviceConnections=0\nDeviceTraffic=0\n");

  EXPECT_EQ(run({"add-device", "Phone1", "--description", "hall", "--device-password", "secret"}).code,
            AdminExitCodes::Ok);
  // Looked up in lower case yet found and printed as stored: device names are matched regardless
  // of case.
  r = run({"device", "phone1"});
  ASSERT_EQ(r.code, AdminExitCodes::Ok) << r.err;
  EXPECT_EQ(r.out, "Name=Phone1\nDescription=hall\nPassword=set\nActive=true\n");
  // The stored password is read on the server thread under the manager's lock; decrypted with the
  // device's name it gives back the password given to add-device.
  service.OnServerThread([&] {
    std::lock_guard guard(*service.Devices);
    const TMobileDevice* device = service.Devices->Locate("Phone1");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(TMobileDevicePasswordManager::CryptPassword(TMobileDevicePasswordManagerOperation::dpDecrypt, "Phone1",
                                                          device->Data().General.Password),
              "secret");
  });
  // Refused because it differs from Phone1 only in case.
  EXPECT_EQ(run({"add-device", "PHONE1"}).code, AdminExitCodes::Refused);
  EXPECT_EQ(run({"change-device", "ghost", "--active"}).code, AdminExitCodes::Refused);

  // A comma-separated list; the unknown name does not make the command fail.
  EXPECT_EQ(run({"deactivate", "Phone1, nobody"}).code, AdminExitCodes::Ok);
  EXPECT_NE(run({"device", "Phone1"}).out.find("Active=false"), std::string::npos);
  EXPECT_EQ(run({"change-device", "Phone1", "--description", "gate", "--active"}).code, AdminExitCodes::Ok);
  r = run({"device", "Phone1"});
  EXPECT_EQ(r.out, "Name=Phone1\nDescription=gate\nPassword=set\nActive=true\n");
  r = run({"devices"});
  // One Device.N line per device: its name, a comma, its description.
  EXPECT_EQ(r.out, "Count=1\nDevice.0=Phone1,gate\n");

  r = run({"set-config", "http-port=9651", "waiting-picture=false"});
  ASSERT_EQ(r.code, AdminExitCodes::Ok) << r.err;
  r = run({"config"});
  EXPECT_NE(r.out.find("HTTPPort=9651\n"), std::string::npos);
  EXPECT_NE(r.out.find("WaitingPicture=false\n"), std::string::npos);
  EXPECT_NE(r.out.find("AdminPassword=set\n"), std::string::npos);
  // The configuration reports only that an administrator password is set, never the password
  // itself.
  EXPECT_EQ(r.out.find("pw"), std::string::npos);
  // A port of 0 and an unknown key are usage errors, not refusals.
  EXPECT_EQ(run({"set-config", "http-port=0"}).code, AdminExitCodes::Usage);
  EXPECT_EQ(run({"set-config", "colour=blue"}).code, AdminExitCodes::Usage);

  EXPECT_EQ(run({"delete-device", "Phone1"}).code, AdminExitCodes::Ok);
  EXPECT_EQ(run({"delete-device", "Phone1"}).code, AdminExitCodes::Refused);

  // A new administrator password takes effect at the next login.
  EXPECT_EQ(run({"set-config", "admin-password=next"}).code, AdminExitCodes::Ok);
  EXPECT_EQ(RunTool(service.Port, {"--password", "next", "status"}).code, AdminExitCodes::Ok);
  EXPECT_EQ(RunTool(service.Port, {"--password", "next", "reset-password"}).code, AdminExitCodes::Ok);
  // After reset-password the tool logs in with no password at all.
  EXPECT_EQ(RunTool(service.Port, {"status"}).code, AdminExitCodes::Ok);
}

TEST(AdminTool, LogsInOverTlsAndChecksTheServiceCertificate) {
  const std::string dir = nettest::MakeKeysFolder("admin-tool-tls");
  const auto cert = nettest::MakeCertificate("localhost");
  nettest::WriteFile(dir + "SSLCert", cert.CertPem);
  nettest::WriteFile(dir + "SSLKey", cert.KeyPem);
  // The server takes its certificate and key from this folder; the cache is cleared so keys loaded
  // by an earlier test are not reused.
  TSSLSettings::SetKeysRoot(dir);
  TSSLContextFactory::ClearKeyCache();
  {
    // Holds a free port so that nothing else takes it before the server binds it for TLS.
    const testkit::TReservedPort reserved;
    const int sslPort = reserved.Port();
    ASSERT_NE(sslPort, 0);
    TAdminServerThread service("pw", sslPort);
    const std::vector<std::string> tls = {"--tls", "--port", std::to_string(sslPort), "--password", "pw"};
    auto run = [&](std::vector<std::string> args, const std::string& host) {
      args.insert(args.begin(), tls.begin(), tls.end());
      // --host goes first, ahead of the TLS, port and password arguments.
      args.insert(args.begin(), {"--host", host});
      TAdminToolOptions options;
      bool help = false;
      std::string error;
      EXPECT_TRUE(ParseAdminToolOptions(args, options, help, error)) << error;
      std::ostringstream out, err;
      return TRun{RunAdminTool(options, out, err), out.str(), err.str()};
    };
    TRun r = run({"status"}, "127.0.0.1");
    EXPECT_EQ(r.code, AdminExitCodes::Ok) << r.err;
    // With the server's own certificate as the authority and its name as host, the check passes.
    r = run({"--tls-ca", dir + "SSLCert", "devices"}, "localhost");
    EXPECT_EQ(r.code, AdminExitCodes::Ok) << r.err;
    EXPECT_EQ(r.out, "Count=0\n");
    // The same certificate does not vouch for another name.
    const auto other = nettest::MakeCertificate("elsewhere.test");
    nettest::WriteFile(dir + "OtherCert", other.CertPem);
    // An authority that did not issue the server's certificate makes the login a connect failure.
    EXPECT_EQ(run({"--tls-ca", dir + "OtherCert", "status"}, "localhost").code, AdminExitCodes::ConnectFailed);
  }
  // Reset only after the block, once the server thread has ended.
  TSSLSettings::SetKeysRoot("");
  TSSLContextFactory::ClearKeyCache();
}

TEST(AdminTool, ANonListeningPortIsAConnectFailure) {
  const testkit::TReservedPort closed;  // bound by this process, listened on by nobody
  ASSERT_NE(closed.Port(), 0);
  EXPECT_EQ(RunTool(closed.Port(), {"status"}).code, AdminExitCodes::ConnectFailed);
}

}  // namespace
}  // namespace roamlens
