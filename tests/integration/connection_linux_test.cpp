/*
 * Drives the program end to end on Linux through its HTTP API, with fake WireGuard tools whose
 * environment switches log each command, set the received-byte count, make a bring-up fail or make
 * a take-down fail. Each Tunnel test starts a fresh program on its own temporary data folder, then
 * checks the JSON state it returns, the files under ZUVEL and the lines the tools logged. TearDown
 * deletes the zuvel interface so a test that left it up cannot affect the next one. The
 * TunnelMissing tests run without that fixture, with PATH pointed at a folder of their own and
 * apt-get laid over in the program's mount namespace, to cover the install of WireGuard.
 */
#include <cstdio>
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include "base/json.h"
#include "integration/relay_key.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

// The program with the fake WireGuard tools, which make a real "zuvel" interface in this
// test's own network namespace.
class Tunnel : public ::testing::Test {
protected:
  // Without RIVANTO_OFFLINE the test is skipped before the program's start is even checked, since
  // these tests create and delete a real interface named zuvel.
  void SetUp() override {
    if (std::getenv("RIVANTO_OFFLINE") == nullptr)
      GTEST_SKIP() << "needs a network namespace of its own (run through tools/offline)";
    // The program's output goes into the failure message, so a failed start shows why.
    ASSERT_TRUE(rivanto.started()) << rivanto.output();
  }
  // Runs after every test, skipped or failed ones included; its error output is dropped and its
  // result ignored, because most tests have already taken the interface down.
  void TearDown() override { std::system("ip link delete dev zuvel 2>/dev/null"); }

  // Posts `body` as JSON and returns the parsed reply; when `error` is given, the tests read the
  // refusal message from it, and it is empty on success.
  Json post(const std::string& path, const Json& body, std::string* error = nullptr) {
    return rivanto.postJson(path, body, error);
  }
  Json state() { return rivanto.state(); }

  // Members are built in declaration order, so data and logs exist before fakeLog names a file in
  // logs and before rivanto starts on data; moving rivanto above them would start it with paths of
  // folders not yet made.
  TempDir data, logs;
  std::string fakeLog = logs.path() + "/wg.log";
  // ZUVEL_FAKE_RX set to 4096 is the rxBytes value the first test expects back after connecting.
  RivantoProcess rivanto{data.path(), {{"ZUVEL_FAKE_LOG", fakeLog}, {"ZUVEL_FAKE_RX", "4096"}}};
};

// Walks one tunnel through import, automatic connect, user disconnect and a drop of the interface
// from outside.
TEST_F(Tunnel, ImportConnectDisconnectAndATunnelThatFalls) {
  std::string error;
  // Importing under sp2-br writes the key as sp2.conf and marks entries 1 and 2 of servers
  // imported while entry 0 stays false; the log line confirms the import was recorded.
  Json imported = post("/api/import", {{"server", "sp2-br"}, {"conf", relayKey}}, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(readText(data.path() + "/ZUVEL/servers/sp2.conf"), relayKey); // kept verbatim
  EXPECT_EQ(imported["servers"][1]["imported"], true);                    // sp2-br
  EXPECT_EQ(imported["servers"][2]["imported"], true);                    // sp2
  EXPECT_EQ(imported["servers"][0]["imported"], false);
  EXPECT_NE(readText(data.path() + "/ZUVEL/zuvel.log").find("chave importada para sp2-br"),
            std::string::npos);

  // With server auto the program picks sp2, whose key was just imported; the byte counters come
  // from the fake's transfer output.
  Json connected = post("/api/connect", {{"game", "albion-americas"}, {"server", "auto"}}, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(connected["connected"], true);
  EXPECT_EQ(connected["connectedServer"], "sp2");
  EXPECT_EQ(connected["rxBytes"], 4096);
  EXPECT_EQ(connected["txBytes"], 5678);
  EXPECT_TRUE(connected.contains("connectedFor"));
  // pending is present but null right after a bring-up; after a fall it is removed altogether, as
  // checked below.
  EXPECT_TRUE(connected["pending"].is_null());

  // The tunnel is brought up from zuvel.conf in the data folder, not from the imported sp2.conf,
  // so the fake's log names that file.
  std::string conf = data.path() + "/ZUVEL/zuvel.conf";
  // The counters are sampled once at once, then once a second by a loop of their own.
  EXPECT_TRUE(readText(fakeLog).starts_with("up " + conf + "\nshow zuvel transfer\n"))
      << readText(fakeLog);
  std::string rendered = readText(fakeLog + ".conf");
  EXPECT_NE(
      rendered.find("\nAllowedIPs = 10.8.0.1/32, 5.188.125.0/24, 5.188.123.0/24, 85.234.70.0/24\n"),
      std::string::npos)
      << rendered;
  EXPECT_EQ(rendered.find("DNS"), std::string::npos);
  EXPECT_EQ(rendered.find("MTU"), std::string::npos);

  // Disconnecting posts an empty object and must log a down with the same conf path.
  Json after = post("/api/disconnect", Json::object(), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(after["connected"], false);
  EXPECT_NE(readText(fakeLog).find("down " + conf + "\n"), std::string::npos);

  // An empty server string is accepted like auto and connects to sp2 again, as the state after the
  // fall shows.
  ASSERT_EQ(
      post("/api/connect", {{"game", "albion-americas"}, {"server", ""}}, &error)["connected"],
      true);
  // Deleting the interface directly is how the fall is made; state() must then report it while
  // keeping the last game and server.
  ASSERT_EQ(std::system("ip link delete dev zuvel"), 0); // behind the program's back
  Json fell = state();
  EXPECT_EQ(fell["connected"], false);
  EXPECT_EQ(fell["error"], "o túnel caiu");
  EXPECT_EQ(fell["connectedGame"], "albion-americas");
  EXPECT_EQ(fell["connectedServer"], "sp2");
  // These four keys belong to a live tunnel only, so once it fell they must be absent, not null.
  for (const char* key : {"pending", "connectedFor", "rxBytes", "txBytes"})
    EXPECT_FALSE(fell.contains(key)) << key;
}

// Connecting to a game other than the selected one switches the selection, but a tunnel already up
// refuses a different game.
TEST_F(Tunnel, ConnectingAGameOtherThanTheSelectedOneSelectsIt) {
  std::string error;
  ASSERT_EQ(post("/api/import", {{"server", "sp2"}, {"conf", relayKey}},
                 &error)["servers"][2]["imported"],
            true);
  ASSERT_EQ(post("/api/select", {{"game", "cs2-br"}}, &error)["selectedGame"], "cs2-br");
  Json connected = post("/api/connect", {{"game", "albion-americas"}, {"server", "sp2"}}, &error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(connected["connectedGame"], "albion-americas");
  // selectedGame follows the game just connected, replacing cs2-br.
  EXPECT_EQ(connected["selectedGame"], "albion-americas");
  EXPECT_EQ(connected["baseline"]["count"], 0); // nothing of Counter-Strike's server in it
  // The reply is ignored; only the refusal message and the unchanged connectedGame matter.
  post("/api/connect", {{"game", "cs2-br"}, {"server", "sp2"}}, &error);
  EXPECT_EQ(error, "desligue o túnel antes de trocar de jogo");
  EXPECT_EQ(state()["connectedGame"], "albion-americas");
}

// Runs a second program with ZUVEL_FAKE_DOWN_STUCK, so the fake's take-down fails for as long as
// the named file exists.
TEST_F(Tunnel, ATakeDownThatDoesNothingIsAnErrorAndTheTunnelStaysShown) {
  // The fixture's program is ended first so only one copy runs on the same data folder; this test
  // then uses raw post and get to see status codes.
  rivanto.terminate();
  rivanto.wait();
  std::string stuck = logs.path() + "/stuck";
  RivantoProcess program(data.path(),
                         {{"ZUVEL_FAKE_LOG", fakeLog}, {"ZUVEL_FAKE_DOWN_STUCK", stuck}});
  ASSERT_TRUE(program.started());
  ASSERT_EQ(program.post("/api/import", Json{{"server", "sp"}, {"conf", relayKey}}.dump()).status,
            200);
  ASSERT_EQ(program.post("/api/connect", R"({"game":"cs2-br","server":"sp"})").status, 200);

  // Creating the file makes the next take-down fail: the reply is 400 with the tool's message
  // appended, and the state must still show the tunnel connected with an empty error, not as a
  // fall.
  std::system(("touch " + stuck).c_str());
  Reply refused = program.post("/api/disconnect", "");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(Json::parse(refused.body)["error"],
            "não foi possível desligar o túnel: RTNETLINK answers: Device or resource busy\n");
  Json s = Json::parse(program.get("/api/state").body);
  EXPECT_EQ(s["connected"], true);
  EXPECT_EQ(s["error"], "");

  // Removing the file lets the second disconnect succeed and leaves no zuvel interface.
  std::remove(stuck.c_str());
  Reply done = program.post("/api/disconnect", "");
  EXPECT_EQ(done.status, 200);
  EXPECT_EQ(Json::parse(done.body)["connected"], false);
  EXPECT_NE(std::system("ip link show dev zuvel >/dev/null 2>&1"), 0);
}

// Every refusal here happens before any tool runs, so the fake log stays empty to the end.
TEST_F(Tunnel, RefusalsThroughTheApi) {
  std::string error;
  post("/api/connect", {{"game", "valorant"}, {"server", "auto"}}, &error);
  EXPECT_EQ(error, "jogo desconhecido");
  // Server names are matched exactly: SP is unknown even though sp is a server.
  post("/api/connect", {{"game", "cs2-br"}, {"server", "SP"}}, &error);
  EXPECT_EQ(error, "servidor desconhecido");
  post("/api/connect", {{"game", "cs2-br"}, {"server", "auto"}}, &error);
  EXPECT_EQ(error, "importe a chave de acesso do servidor São Paulo 02 primeiro");
  // A config with only an Interface section is refused and marks nothing imported.
  post("/api/import", {{"server", "sp"}, {"conf", "[Interface]\nAddress = 10.0.0.2/32\n"}}, &error);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(state()["servers"][0]["imported"]);
  EXPECT_EQ(readText(fakeLog), ""); // nothing was run
}

// With ZUVEL_FAKE_WG_FAIL the bring-up fails; the error must start with the tool's first output
// line and the state must stay disconnected.
TEST_F(Tunnel, ABringUpThatFailsReportsTheToolsOutput) {
  rivanto.terminate();
  rivanto.wait();
  RivantoProcess failing(data.path(), {{"ZUVEL_FAKE_LOG", fakeLog}, {"ZUVEL_FAKE_WG_FAIL", "1"}});
  ASSERT_TRUE(failing.started());
  ASSERT_EQ(failing.post("/api/import", Json{{"server", "sp"}, {"conf", relayKey}}.dump()).status,
            200);
  Reply reply = failing.post("/api/connect", R"({"game":"cs2-br","server":"sp"})");
  EXPECT_EQ(reply.status, 400);
  std::string message = Json::parse(reply.body)["error"];
  EXPECT_TRUE(message.starts_with("falha ao ligar o túnel: [#] ip link add zuvel type wireguard\n"))
      << message;
  EXPECT_EQ(Json::parse(failing.get("/api/state").body)["connected"], false);
}

// Checks the take-down at both ends of a run: by a second copy started on the same data folder,
// and by terminate.
TEST_F(Tunnel, TheTunnelIsTakenDownAtTheEndAndByTheNextCopy) {
  std::string conf = data.path() + "/ZUVEL/zuvel.conf";
  ASSERT_EQ(rivanto.post("/api/import", Json{{"server", "wdc"}, {"conf", relayKey}}.dump()).status,
            200);
  ASSERT_EQ(rivanto.post("/api/connect", R"({"game":"cs2-br","server":"wdc"})").status, 200);

  // A new copy ends this one, finds its tunnel still up and takes it down before serving.
  RivantoProcess next(data.path(), {{"ZUVEL_FAKE_LOG", fakeLog}});
  ASSERT_TRUE(next.started());
  // Waiting on the first copy confirms the new one ended it before the log is read.
  rivanto.wait();
  EXPECT_NE(readText(fakeLog).find("down " + conf + "\n"), std::string::npos) << readText(fakeLog);
  EXPECT_EQ(Json::parse(next.get("/api/state").body)["connected"], false);

  // A tunnel brought up by the new copy must be taken down when it is terminated, with exit code 0
  // and down as the last logged line.
  ASSERT_EQ(next.post("/api/connect", R"({"game":"cs2-br","server":"wdc"})").status, 200);
  next.terminate();
  EXPECT_EQ(next.wait(), 0);
  EXPECT_NE(std::system("ip link show dev zuvel >/dev/null 2>&1"), 0); // gone
  std::string log = readText(fakeLog);
  EXPECT_TRUE(log.ends_with("down " + conf + "\n")) << log;
}

// The program installs WireGuard with the system's apt-get; the stand-in of tests/fakes/bin is laid
// over it in the program's own mount namespace, so the machine's packages are never touched.
const std::map<std::string, std::string> fakeAptGet = {
    {"/usr/bin/apt-get", std::string(RIVANTO_FAKES_BIN) + "/apt-get"}};

// Covers missing WireGuard with the start-up install attempt failing.
TEST(TunnelMissing, WithoutWireGuardConnectingSaysItIsBeingInstalled) {
  // PATH is a folder of its own, not the machine's: wireguard-tools installed here must not
  // count. The package tool fails, so WireGuard stays missing.
  TempDir data, tools;
  RivantoProcess rivanto(data.path(), {{"PATH", tools.path()}, {"ZUVEL_FAKE_APT_FAIL", "1"}},
                         fakeAptGet);
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  EXPECT_EQ(rivanto.state()["wireguard"], false);
  // The attempt made at start-up ends in an error the page shows.
  ASSERT_TRUE(waitFor([&] { return rivanto.state()["wgInstalacao"]["estado"] == "erro"; }));
  // The error carries the installer's own output after a fixed prefix.
  EXPECT_EQ(rivanto.state()["wgInstalacao"]["erro"],
            "o instalador do WireGuard falhou: Reading package lists...\n"
            "E: Unable to locate package wireguard-go");
  // Connect is still refused with a message that the install is under way, even though the
  // start-up attempt ended in error.
  Reply reply = rivanto.post("/api/connect", R"({"game":"cs2-br","server":"sp"})");
  EXPECT_EQ(Json::parse(reply.body)["error"],
            "o Rivanto está instalando o WireGuard (uns 20 segundos). Tente de novo daqui a pouco");
}

// ZUVEL_FAKE_APT_INSTALLS names the folder the fake installs the tools into, the same one as PATH,
// so once installed they are found and a connect works.
TEST(TunnelMissing, TheProgramInstallsWireGuardByItselfAndALaterConnectWorks) {
  if (std::getenv("RIVANTO_OFFLINE") == nullptr)
    GTEST_SKIP() << "needs a network namespace of its own (run through tools/offline)";
  TempDir data, tools, logs;
  std::string fakeLog = logs.path() + "/tools.log";
  RivantoProcess rivanto(data.path(),
                         {{"PATH", tools.path()},
                          {"ZUVEL_FAKE_APT_INSTALLS", tools.path()},
                          {"ZUVEL_FAKE_LOG", fakeLog}},
                         fakeAptGet);
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  // Polls until the install reports pronto and wireguard turns true; the fake log must then hold
  // exactly one install command naming both packages.
  ASSERT_TRUE(waitFor([&] {
    Json s = rivanto.state();
    return s["wgInstalacao"]["estado"] == "pronto" && s["wireguard"] == true;
  })) << rivanto.state().dump();
  EXPECT_EQ(readText(fakeLog),
            "DEBIAN_FRONTEND=noninteractive -y install wireguard-tools wireguard-go\n");
  std::string log = readText(data.path() + "/ZUVEL/zuvel.log");
  EXPECT_NE(log.find("WireGuard não encontrado; instalando"), std::string::npos) << log;
  EXPECT_NE(log.find("WireGuard instalado"), std::string::npos) << log;

  // Imported as sp2-br, the key is then connected with server sp2, the file it is stored under.
  Reply imported =
      rivanto.post("/api/import", Json{{"server", "sp2-br"}, {"conf", relayKey}}.dump());
  ASSERT_EQ(imported.status, 200) << imported.body;
  Reply connected = rivanto.post("/api/connect", R"({"game":"albion-americas","server":"sp2"})");
  EXPECT_EQ(connected.status, 200) << connected.body;
  EXPECT_EQ(Json::parse(connected.body)["connected"], true);
  rivanto.post("/api/disconnect", "{}");
  // This test has no fixture TearDown, so it deletes the interface itself.
  std::system("ip link delete dev zuvel 2>/dev/null");
}

} // namespace
} // namespace rivanto::testing
