/*
 * Tests App's tunnel control over a FakeWorld. It checks that refusals bring nothing up and that
 * auto or empty server choice goes through a stored key. It checks the direct-path baseline and
 * the effect of the user's disconnect on auto connect. It covers switching games, state polls and
 * failed take-downs during transitions, and two connects racing. It also covers closing during a
 * bring-up, calibration storage and relay suggestions. The fixture's members are built in
 * declaration order, so the data folder and the world exist before app is constructed from
 * world.ambiente().
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "base/filestore.h"
#include "catalog/catalog.h"
#include "support/wait.h"
#include "tunnel/conf.h"
#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;
using testing::FakeWorld;

class Connection : public ::testing::Test {
protected:
  // Dereferences app2_, so it is valid only after a test assigns it.
  App& app2() { return *app2_; }

  testing::DataDir data;
  FakeWorld world;
  App app{world.ambiente()};
  // Empty unless a test needs an App built from a changed Ambiente.
  std::unique_ptr<App> app2_;
};

TEST_F(Connection, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(FakeWorld&)> setup;
    const char* game;
    const char* server;
    const char* message;
  };
  const Case cases[] = {
      {"unknown game", nullptr, "CS2-BR", "auto", "jogo desconhecido"},
      {"unknown server", nullptr, "cs2-br", "marte", "servidor desconhecido"},
      {"not elevated", [](FakeWorld& w) { w.admin = false; }, "cs2-br", "sp",
       "abra o Rivanto como administrador para ligar o túnel"},
      {"no wireguard", [](FakeWorld& w) { w.wireguard.clear(); }, "cs2-br", "sp",
       "o Rivanto está instalando o WireGuard (uns 20 segundos). Tente de novo daqui a pouco"},
      {"no key, named by display name", nullptr, "cs2-br", "",
       "importe a chave de acesso do servidor São Paulo 02 primeiro"},
  };
  // Each case gets its own FakeWorld and App, so one setup cannot leak into the next. A refusal
  // must bring no configuration up and leave connected false. Game ids are case-sensitive
  // ("CS2-BR" is unknown), and an empty server with no key names the relay by its display name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld w;
    if (c.setup) c.setup(w);
    App fresh(w.ambiente());
    auto result = fresh.connect(c.game, c.server);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().mensagem, c.message);
    EXPECT_TRUE(w.upConfs.empty());
    EXPECT_FALSE(fresh.connected);
  }
  // A refusal for missing WireGuard also starts one install in the background, which waitFor
  // watches for.
  FakeWorld w;
  w.wireguard.clear();
  App fresh(w.ambiente());
  (void)fresh.connect("cs2-br", "sp");
  EXPECT_TRUE(testing::waitFor([&] { return w.installs == 1; }));
}

TEST_F(Connection, AutoAndEmptyConnectThroughTheSharedKeyAndKeepTheFirstBaseline) {
  // Only the key stored as sp2 exists, yet the relay picked is sp2-br, which connects with that
  // stored key.
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  {
    // selectGameLocked is called with app.mu held, as its name requires.
    std::lock_guard lock(app.mu);
    ASSERT_TRUE(app.selectGameLocked(*gameByID("cs2-br")));
  }
  // Ten direct samples at 40 ms become the baseline when the tunnel comes up.
  testing::feed(*app.gameProbe, world, 10, 40);
  ASSERT_TRUE(app.connect("cs2-br", ""));
  EXPECT_TRUE(app.connected);
  EXPECT_EQ(app.connectedServer, "sp2-br");
  EXPECT_EQ(app.baseline->Avg, 40);
  // The game probe is reset on connect, so later samples measure the tunnel path.
  EXPECT_EQ(app.gameProbe->stats().Count, 0); // measures through the tunnel from now on
  ASSERT_EQ(world.upConfs.size(), 1u);
  const std::string& conf = world.upConfs[0];
  // The game's route goes into the installed configuration, and the DNS line of the stored conf
  // does not.
  EXPECT_NE(conf.find("155.133.227.0/24"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("DNS"), std::string::npos) << conf;

  // Samples at 12 ms now measure the tunnel; a second connect while connected is a switch and
  // keeps the baseline of 40.
  testing::feed(*app.gameProbe, world, 10, 12);
  ASSERT_TRUE(app.connect("cs2-br", "auto"));
  EXPECT_EQ(app.baseline->Avg, 40); // a switch keeps the direct figure
  EXPECT_EQ(app.activeRoutes, std::vector<std::string>{"155.133.227.0/24"});

  // With upError set, the bring-up fails, its message is returned unchanged, and connected ends
  // false.
  world.upError = "o túnel não subiu a tempo";
  auto failed = app.connect("cs2-br", "sp2-br");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().mensagem, "o túnel não subiu a tempo");
  EXPECT_FALSE(app.connected);
}

TEST_F(Connection, UserDisconnectWhileTheGameRunsBlocksAutoConnect) {
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(app.connect("albion-americas", "sp2"));
  app.gameRunning = true;
  // Only a disconnect passed true while the game runs sets autoBlocked; both take-downs ran, so
  // downs is 2.
  app.disconnect(false);
  EXPECT_FALSE(app.autoBlocked);
  ASSERT_TRUE(app.connect("albion-americas", "sp2"));
  app.disconnect(true);
  EXPECT_TRUE(app.autoBlocked);
  EXPECT_FALSE(app.connected);
  EXPECT_EQ(world.downs.load(), 2);
}

TEST_F(Connection, ConnectingAnotherGameSelectsItBeforeTheBaseline) {
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_EQ(app.selectedGame, "albion-americas");
  // These samples measure Albion's target and must not count as Counter-Strike's direct path.
  testing::feed(*app.gameProbe, world, 10, 40); // Albion's server, not Counter-Strike's
  ASSERT_TRUE(app.connect("cs2-br", "auto"));
  EXPECT_EQ(app.selectedGame, "cs2-br");
  ASSERT_TRUE(app.baseline);
  // The game is selected before the baseline is taken, so the Albion samples are discarded and
  // Count is 0.
  EXPECT_EQ(app.baseline->Count, 0); // nothing measured of Albion counts as the direct path
  app.reaimGameProbe();
  EXPECT_EQ(app.gameProbe->target(), gameByID("cs2-br")->PingTarget);

  // While connected to one game, a connect for another is refused with no new bring-up and no
  // change of game.
  auto other = app.connect("albion-americas", "sp2");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().mensagem, "desligue o túnel antes de trocar de jogo");
  EXPECT_EQ(app.connectedGame, "cs2-br");
  EXPECT_EQ(app.selectedGame, "cs2-br");
  EXPECT_EQ(world.upConfs.size(), 1u);
}

TEST_F(Connection, AStatePollDuringADisconnectOrASwitchIsNotAFall) {
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(saveServerConf("sp", testing::validConf()));
  ASSERT_TRUE(app.connect("albion-americas", "sp2"));
  Json during;
  // duringUp runs inside the bring-up, when the old tunnel is down; a poll there must still show
  // connected with no error.
  world.duringUp = [&] { during = app.state(); }; // the old tunnel is gone, the new not yet up
  ASSERT_TRUE(app.connect("albion-americas", "sp"));
  EXPECT_EQ(during["error"], "");
  EXPECT_EQ(during["connected"], true);

  // The same holds for a poll taken inside a user take-down.
  world.duringDown = [&] { during = app.state(); };
  ASSERT_TRUE(app.disconnect(true));
  EXPECT_EQ(during["error"], "");
  EXPECT_EQ(app.state()["error"], "");
  EXPECT_EQ(app.state()["connected"], false);
}

TEST_F(Connection, ATakeDownThatFailsIsReportedAndTheTunnelStillShown) {
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(app.connect("albion-americas", "sp2"));
  // A failed take-down returns its message unchanged, trailing newline included.
  world.downError = "não foi possível desligar o túnel: RTNETLINK answers: busy\n";
  auto down = app.disconnect(true);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().mensagem, *world.downError);
  Json s = app.state();
  // The tunnel is still shown as up, and the failure goes back to the caller rather than into the
  // state's error.
  EXPECT_EQ(s["connected"], true);
  EXPECT_EQ(s["connectedServer"], "sp2");
  EXPECT_EQ(s["error"], "");

  // A switch whose removal of the old tunnel fails keeps showing the old connection.
  ASSERT_TRUE(saveServerConf("sp", testing::validConf()));
  ASSERT_FALSE(app.connect("albion-americas", "sp"));
  EXPECT_TRUE(app.connected);
  EXPECT_EQ(app.connectedServer, "sp2");

  // With the error cleared, the next take-down succeeds and the state shows disconnected.
  world.downError.reset();
  ASSERT_TRUE(app.disconnect(true));
  EXPECT_EQ(app.state()["connected"], false);
}

// A stand-in for the real tunnel control: bring-ups and take-downs one at a time, and the
// configuration installed last is the one that runs.
struct SerialTunnel {
  // Serializes the tunnelUp calls that record which configuration runs.
  std::mutex control;
  // Names the relay whose configuration was installed last; empty before the first bring-up.
  std::string runs;
};

TEST_F(Connection, TwoConnectsAtOnceEndNamingTheRelayThatRuns) {
  std::string wdc = testing::validConf();
  // The wdc conf differs only in that 10-character address, which lets tunnelUp tell the two
  // relays apart.
  wdc.replace(wdc.find("192.0.2.20"), 10, "192.0.2.30");
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(saveServerConf("wdc", wdc));
  SerialTunnel tunnel;
  std::future<Result<>> second;
  Ambiente a = world.ambiente();
  a.tunnelUp = [&](const std::string& conf) -> Result<> {
    bool first = false;
    {
      std::lock_guard lock(tunnel.control);
      // True only for the first bring-up, when nothing has run yet.
      first = tunnel.runs.empty();
      tunnel.runs = conf.find("192.0.2.30") != std::string::npos ? "wdc" : "sp2";
    }
    // The first bring-up starts the second connect on another thread and waits up to 1.5 s for it
    // to record wdc. The first connect then records its result last.
    if (first) {
      // The second request comes while the first bring-up is under way, and the first is slow
      // to record its result: it must still not end up named while the second's tunnel runs.
      second =
          std::async(std::launch::async, [&] { return app2().connect("albion-americas", "wdc"); });
      testing::waitFor(
          [&] {
            std::lock_guard lock(app2().mu);
            return app2().connectedServer == "wdc";
          },
          std::chrono::milliseconds(1500));
    }
    return {};
  };
  // Always reports the tunnel as running, so no fall is detected during the test.
  a.tunnelRunning = [] { return true; };
  app2_ = std::make_unique<App>(std::move(a));
  ASSERT_TRUE(app2().connect("albion-americas", "sp2"));
  ASSERT_TRUE(second.get());
  // Whatever the order of completion, the name shown must be the relay whose configuration was
  // installed last.
  EXPECT_EQ(app2().connectedServer, tunnel.runs);
  EXPECT_EQ(app2().state()["connectedServer"], tunnel.runs);
}

TEST_F(Connection, ClosingWhileAConnectIsUnderWayLeavesNoTunnel) {
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  std::promise<void> inside, release;
  // Blocks inside the bring-up: inside signals that it has started, and release lets it go on.
  world.duringUp = [&] {
    inside.set_value();
    release.get_future().wait();
  };
  auto connecting = std::async(std::launch::async, [&] { return app.connect("cs2-br", "auto"); });
  inside.get_future().wait();
  // closeTunnel starts while the bring-up is held, and it must wait instead of taking the tunnel
  // down first.
  auto closing = std::async(std::launch::async, [&] { return app.closeTunnel(); });
  // The take-down waits for the bring-up instead of running before it.
  EXPECT_FALSE(testing::waitFor([&] { return world.downs > 0; }, std::chrono::milliseconds(300)));
  // Once released, the bring-up finishes and the close takes the tunnel down exactly once.
  release.set_value();
  EXPECT_TRUE(connecting.get());
  EXPECT_TRUE(closing.get());
  EXPECT_EQ(world.downs.load(), 1);
  EXPECT_FALSE(world.running);
  EXPECT_FALSE(app.connected);

  world.duringUp = nullptr;
  // After closeTunnel, connects are refused and nothing more is brought up, so upConfs stays at 1.
  auto late = app.connect("cs2-br", "auto");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().mensagem, "o Rivanto está fechando");
  EXPECT_EQ(world.upConfs.size(), 1u);
}

TEST_F(Connection, CalibrationTable) {
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  struct Case {
    const char* name;
    std::chrono::seconds after;
    double game, relay;
    std::optional<double> stored; // the calibration afterwards
  };
  const Case cases[] = {
      {"too early", 44s, 120, 15.25, std::nullopt},
      {"rounded half away from zero", 46s, 120, 15.25, 104.8},
      {"moves less than 1 ms: kept", 46s, 120.7, 15.25, 104.8},
      {"moves 1 ms or more: stored", 46s, 121, 15, 106},
      {"negative leg", 46s, 10, 15, 106},
      {"400 ms or more", 46s, 430, 20, 106},
  };
  FakeWorld w;
  App a(w.ambiente());
  // One App runs all the cases, so each stored value is what the earlier cases left. The value is
  // game minus relay, rounded to one decimal. 120 − 15.25 = 104.75 gives 104.8, and 120.7 − 15.25
  // = 105.45 gives 105.5, which is under 1 ms from 104.8 and so is not stored. 121 − 15 = 106
  // replaces it. A negative leg (10 − 15) or a game ping of 400 ms or more leaves 106, and the 44
  // s case stores nothing while 46 s does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(a.connect("albion-americas", "sp2"));
    w.now += c.after;
    testing::feed(*a.gameProbe, w, 30, c.game);
    // Resetting the relay probe to its own target leaves only this case's five samples in its
    // figures.
    a.serverProbes.at("sp2")->reset(a.serverProbes.at("sp2")->target());
    testing::feed(*a.serverProbes.at("sp2"), w, 5, c.relay);
    // checkConnected is where the calibration is computed and saved.
    a.checkConnected();
    auto server = a.settings.Calib.find("sp2");
    std::optional<double> stored;
    if (server != a.settings.Calib.end() && server->second.contains("albion-americas"))
      stored = server->second.at("albion-americas");
    EXPECT_EQ(stored, c.stored);
    if (c.stored) {
      // The stored value is also persisted to the settings on disk.
      EXPECT_EQ(loadSettings().Calib["sp2"]["albion-americas"], *c.stored);
    }
  }
}

TEST_F(Connection, ABetterRelayIsSuggestedOnTheThirdCheck) {
  for (const char* id : {"sp", "sp2", "wdc"})
    ASSERT_TRUE(saveServerConf(id, testing::validConf()));
  // Current sp2: 61 + 114 = 175; wdc: ping p + 2.2.
  struct Case {
    double wdcPing;
    std::vector<std::string> suggestions; // after each of four checks
  };
  const Case cases[] = {
      {70, {"", "", "wdc", "wdc"}}, // 72.2 against 175: clearly better
      {170, {"", "", "", ""}},      // 172.2: not 10 ms better
  };
  // A better relay is suggested only from the third check on; 170 + 2.2 = 172.2 is less than 10 ms
  // under 175, so it never is.
  for (const auto& c : cases) {
    FakeWorld w;
    App a(w.ambiente());
    ASSERT_TRUE(a.connect("albion-americas", "sp2"));
    // Moves the fake clock 60 s past the connect before the checks.
    w.now += 60s;
    testing::feed(*a.serverProbes.at("sp2"), w, 5, 61);
    testing::feed(*a.serverProbes.at("wdc"), w, 5, c.wdcPing);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
      a.checkConnected();
      seen.push_back(a.suggest);
    }
    EXPECT_EQ(seen, c.suggestions);
  }
}

TEST_F(Connection, RecalculationForgetsCalibrations) {
  // Seeds a calibration and relay samples; recalcularRotas must clear calibrations in memory and
  // on disk and reset the probe's figures.
  app.settings.Calib["sp"]["cs2-br"] = 3;
  testing::feed(*app.serverProbes.at("sp"), world, 5, 20);
  app.recalcularRotas();
  EXPECT_TRUE(app.settings.Calib.empty());
  EXPECT_TRUE(loadSettings().Calib.empty());
  EXPECT_EQ(app.serverProbes.at("sp")->stats().Count, 0);
}

} // namespace
} // namespace rivanto
