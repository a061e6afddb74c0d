// Connecting through the stand-in WireGuard for Windows the suite installs in its Wine prefix:
// the tunnel is a real service the program installs, watches and removes through the service
// control manager.
#include <windows.h>

#include <winsvc.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/json.h"
#include "base/text.h"
#include "integration/relay_key.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

// Runs `use` on the tunnel's service, when there is one.
template <typename Use>
void withTunnelService(Use use) {
  // Opens the service manager with connect rights only; if that fails, `use` is never called.
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return;
  SC_HANDLE service =
      OpenServiceW(manager, L"WireGuardTunnel$zuvel", SERVICE_QUERY_STATUS | SERVICE_STOP | DELETE);
  // A missing service and a refused open both skip `use`, so callers cannot tell them apart.
  if (service) {
    use(service);
    CloseServiceHandle(service);
  }
  // Each handle opened here is closed before returning.
  CloseServiceHandle(manager);
}

// The tunnel service's state; 0 when there is no such service.
DWORD tunnelService() {
  // 0 is not one of the service states, so it stands for no service or a failed query.
  DWORD state = 0;
  withTunnelService([&state](SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (QueryServiceStatus(service, &status)) state = status.dwCurrentState;
  });
  return state;
}

// Stops then deletes with both results ignored; DeleteService only marks the service for removal,
// so callers poll tunnelService() until it reads 0.
void removeTunnelService() {
  withTunnelService([](SC_HANDLE service) {
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    DeleteService(service);
  });
}

class TunnelWindows : public ::testing::Test {
public:
  // Only the program's start is checked; there is no skip here.
  void SetUp() override { ASSERT_TRUE(rivanto.started()) << rivanto.output(); }
  // Removes any tunnel service a failed test left behind and waits for it to go, so the next test
  // starts without one.
  void TearDown() override {
    removeTunnelService();
    waitFor([] { return tunnelService() == 0; });
  }

  Json post(const std::string& path, const Json& body, std::string* error = nullptr) {
    return rivanto.postJson(path, body, error);
  }
  Json state() { return rivanto.state(); }

  // Declared in this order because zuvel and toolLog are built from the folders, and rivanto from
  // data and toolLog.
  TempDir data, logs;
  std::string zuvel = joinPath(data.path(), "ZUVEL");
  std::string toolLog = joinPath(logs.path(), "wg.log");
  // FAKE_WG_RX sets the 4096 received bytes the connect test reads back.
  RivantoProcess rivanto{data.path(), {{"FAKE_WG_LOG", toolLog}, {"FAKE_WG_RX", "4096"}}};
};

// The same walk with the tunnel as a service: connect must leave it running, and disconnect must
// remove it.
TEST_F(TunnelWindows, ImportConnectDisconnectAndATunnelThatFalls) {
  std::string error;
  Json imported = post("/api/import", {{"server", "sp2-br"}, {"conf", relayKey}}, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(readText(joinPath(joinPath(zuvel, "servers"), "sp2.conf")), relayKey);
  EXPECT_EQ(imported["servers"][1]["imported"], true);

  Json connected = post("/api/connect", {{"game", "albion-americas"}, {"server", "auto"}}, &error);
  ASSERT_EQ(error, "") << readText(toolLog);
  EXPECT_EQ(connected["connected"], true);
  EXPECT_EQ(connected["connectedServer"], "sp2");
  EXPECT_EQ(connected["rxBytes"], 4096);
  EXPECT_EQ(connected["txBytes"], 5678);
  EXPECT_EQ(tunnelService(), static_cast<DWORD>(SERVICE_RUNNING));

  std::string conf = joinPath(zuvel, "zuvel.conf");
  // The program installs the service from zuvel.conf and then samples the counters with wg show;
  // the fake logs each argument in brackets.
  EXPECT_TRUE(readText(toolLog).starts_with("wireguard [/installtunnelservice] [" + conf +
                                            "]\nwg [show] [zuvel] [transfer]\n"))
      << readText(toolLog);
  std::string rendered = readText(toolLog + ".conf");
  EXPECT_NE(
      rendered.find("\nAllowedIPs = 10.8.0.1/32, 5.188.125.0/24, 5.188.123.0/24, 85.234.70.0/24\n"),
      std::string::npos)
      << rendered;

  Json after = post("/api/disconnect", Json::object(), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(after["connected"], false);
  // After disconnect the service must be gone, not merely stopped.
  EXPECT_EQ(tunnelService(), 0u);
  EXPECT_NE(readText(toolLog).find("wireguard [/uninstalltunnelservice] [zuvel]\n"),
            std::string::npos);

  ASSERT_EQ(
      post("/api/connect", {{"game", "albion-americas"}, {"server", ""}}, &error)["connected"],
      true)
      << error;
  // Removing the service from outside makes the fall; the program must report it once the service
  // is gone.
  removeTunnelService(); // behind the program's back
  ASSERT_TRUE(waitFor([] { return tunnelService() == 0; }));
  Json fell = state();
  EXPECT_EQ(fell["connected"], false);
  EXPECT_EQ(fell["error"], "o túnel caiu");
  EXPECT_EQ(fell["connectedServer"], "sp2");
}

// Quitting through the API must remove the service before the process exits with 0 and logs its
// last line.
TEST_F(TunnelWindows, QuittingTakesTheTunnelDown) {
  ASSERT_EQ(rivanto.post("/api/import", Json{{"server", "sp"}, {"conf", relayKey}}.dump()).status,
            200);
  Reply connected = rivanto.post("/api/connect", R"({"game":"cs2-br","server":"sp"})");
  ASSERT_EQ(connected.status, 200) << connected.body;
  ASSERT_EQ(tunnelService(), static_cast<DWORD>(SERVICE_RUNNING));
  ASSERT_EQ(rivanto.post("/api/quit", "").status, 200);
  EXPECT_EQ(rivanto.wait(), 0);
  EXPECT_EQ(tunnelService(), 0u);
  EXPECT_TRUE(logOf(data.path()).ends_with(" Rivanto encerrado\n")) << logOf(data.path());
}

// The system's own reason for a failure comes back in the user's language (Wine, like Windows,
// answers a Brazilian user in Portuguese) and reaches the page whole, accents included, as does
// the path with accents it concerns.
TEST(ImportWindows, AKeyThatCannotBeWrittenIsRefusedWithTheSystemsReasonInPortuguese) {
  // A folder made at the key's own path makes writing the key fail; the reply must carry that path
  // with its accents and the system's reason.
  TempDir base;
  std::string programData = joinPath(base.path(), "Usuário Conceição");
  std::string key = joinPath(joinPath(joinPath(programData, "ZUVEL"), "servers"), "sp.conf");
  ASSERT_TRUE(std::filesystem::create_directories(pathFromUtf8(key))); // a folder in the way
  RivantoProcess rivanto(programData, {{"LANG", "pt_BR.UTF-8"}});
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  Reply reply = rivanto.post("/api/import", Json{{"server", "sp"}, {"conf", relayKey}}.dump());
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(Json::parse(reply.body)["error"], "não foi possível gravar " + key + ": Acesso negado.")
      << reply.body;
  // The refused write must leave the folder in place and the server not imported.
  EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(key)));
  EXPECT_EQ(Json::parse(rivanto.get("/api/state").body)["servers"][0]["imported"], false);
}

} // namespace
} // namespace rivanto::testing
