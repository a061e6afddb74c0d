/*
 * Tests how relay servers are ranked for a game. `options` lists each candidate with its ping,
 * relay figure and estimate, and marks it as ready, best or current. `choiceFor` decides which
 * server to use, and `directMs` reports the direct ping to the game. `Fixture` stands in for the
 * application state, and `inputs()` hands out pointers and lambdas into its members. A
 * `RouteInputs` therefore stays valid only while its `Fixture` lives.
 */
#include "catalog/options.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>

namespace rivanto {
namespace {

using namespace std::chrono_literals;

// A sample value that `ping` turns into a lost sample recorded as 0 ms.
constexpr double lost = -1;

// The application's side of the ranking: one probe per relay host, the imported
// configurations, the settings and the connection.
struct Fixture {
  // One probe per host, so servers that share a host also share their samples.
  std::map<std::string, std::unique_ptr<Probe>> byHost;
  std::set<std::string> imported; // confIDs
  // Measured relay figures, keyed by server and then by game, which replace or add to the
  // catalogue's figures.
  std::map<std::string, std::map<std::string, double>> calib;
  // The user's pick per game id: a server id, or "auto" or "" for the automatic choice.
  std::map<std::string, std::string> choice;
  Probe gameProbe;
  bool connected = false;
  std::string connectedGame, connectedServer;
  // Connection stats that `directMs` relies on while connected, handed over as a pointer or as
  // null.
  std::optional<Stats> baseline;

  // Builds one probe for each distinct host in the catalogue, and none for a host seen before.
  Fixture() {
    for (const Server& s : servers())
      if (!byHost.count(s.Host)) byHost[s.Host] = std::make_unique<Probe>();
  }

  // Feeds a server's probe (shared by the servers on its host).
  void ping(const std::string& serverID, const std::vector<double>& values) {
    Probe& probe = *byHost.at(serverByID(serverID)->Host);
    // Samples are stamped one second apart, starting a second after now.
    auto at = std::chrono::system_clock::now();
    for (double v : values)
      probe.add(at += 1s, v == lost, v == lost ? 0 : v);
  }
  void importAll() {
    for (const Server& s : servers())
      imported.insert(confID(s));
  }

  // Gives the code under test views into this fixture rather than copies, so later changes to its
  // fields show up in the next `inputs()`.
  RouteInputs inputs() const {
    RouteInputs in;
    in.calib = &calib;
    in.choice = &choice;
    in.serverProbe = [this](const Server& s) { return byHost.at(s.Host).get(); };
    in.ready = [this](const std::string& id) { return imported.count(id) > 0; };
    in.gameProbe = &gameProbe;
    in.connected = connected;
    in.connectedGame = connectedGame;
    in.connectedServer = connectedServer;
    in.baseline = baseline ? &*baseline : nullptr;
    return in;
  }
};

const Game& game(const char* id) {
  return *gameByID(id);
}

// Server ids in list order, for comparing rankings.
std::vector<std::string> order(const std::vector<Option>& list) {
  std::vector<std::string> ids;
  for (const Option& o : list)
    ids.push_back(o.Server);
  return ids;
}

// Joins with commas every server marked best, so a list marking two would show up as a mismatch.
std::string best(const std::vector<Option>& list) {
  std::string id;
  for (const Option& o : list)
    if (o.Best) id += (id.empty() ? "" : ",") + o.Server;
  return id;
}

// Estimate is ping plus relay figure: sp2 15 + 114 = 129, wdc 130 + 2.2 = 132.2, sp 20 + 128 =
// 148. The list is sorted from lowest to highest estimate.
TEST(Options, RanksAlbionByEstimateAndPicksTheLowestReady) {
  Fixture f;
  f.importAll();
  f.ping("sp", {20});
  f.ping("sp2", {15});
  f.ping("wdc", {130});
  auto list = options(game("albion-americas"), f.inputs());

  EXPECT_EQ(order(list), (std::vector<std::string>{"sp2", "wdc", "sp"}));
  EXPECT_DOUBLE_EQ(list[0].EstimateMs, 129);
  EXPECT_DOUBLE_EQ(list[1].EstimateMs, 132.2);
  EXPECT_DOUBLE_EQ(list[2].EstimateMs, 148);
  EXPECT_EQ(best(list), "sp2");
  auto choice = choiceFor(game("albion-americas"), f.inputs());
  EXPECT_EQ(choice.server, "sp2");
  EXPECT_TRUE(choice.automatic);

  // Also pins the JSON key order, the hop names, and integers written without a decimal part.
  EXPECT_EQ(encodeJson(optionToJson(list[0])),
            R"j({"server":"sp2","name":"Washington 50 (via São Paulo)","country":"US",)j"
            R"j("hops":["São Paulo","Washington"],"pingMs":15,"relayMs":114,"estimateMs":129,)j"
            R"j("measured":false,"ready":true,"best":true,"current":false})j");
}

// With nothing imported, no option is ready. The best mark and the choice then fall to the game's
// default server, sp2-br, even though it has no samples and is listed last.
TEST(Options, WithoutConfigurationsTheDefaultServerIsChosenAndMarked) {
  Fixture f;
  f.ping("sp", {5});
  f.ping("wdc", {3});
  auto list = options(game("cs2-br"), f.inputs());
  EXPECT_EQ(order(list), (std::vector<std::string>{"sp", "wdc", "sp2-br"}));
  for (const Option& o : list)
    EXPECT_FALSE(o.Ready) << o.Server;
  EXPECT_EQ(best(list), "sp2-br");
  EXPECT_EQ(choiceFor(game("cs2-br"), f.inputs()).server, "sp2-br");
}

// An estimate of 0 from a relay that never answered does not sort first: that option goes to the
// end and cannot be best.
TEST(Options, UnreachableRelayIsListedLastAndNeverBest) {
  Fixture f;
  f.importAll();
  f.ping("sp", {lost, lost, lost}); // sp has the lowest built-in figure, but no answers
  f.ping("sp2-br", {40});
  f.ping("wdc", {10});
  auto list = options(game("cs2-br"), f.inputs());
  EXPECT_EQ(order(list), (std::vector<std::string>{"sp2-br", "wdc", "sp"}));
  EXPECT_EQ(list.back().PingMs, 0);
  EXPECT_EQ(list.back().EstimateMs, 0);
  EXPECT_EQ(best(list), "sp2-br");
}

// In Valorant sp and sp2-br both estimate 12 and keep their catalogue order. Best is the first
// ready option in list order, which can even be wdc with its higher estimate.
TEST(Options, EqualEstimatesKeepCatalogueOrderAndTheFirstReadyWins) {
  struct Case {
    std::set<std::string> imported;
    const char* best;
  };
  const Case cases[] = {
      {{"sp", "sp2"}, "sp"},
      {{"sp2"}, "sp2-br"}, // "sp2-br" keys through "sp2"
      {{"wdc"}, "wdc"},
      {{}, "sp2-br"}, // none ready: the default
  };
  for (const auto& c : cases) {
    Fixture f;
    f.imported = c.imported;
    f.ping("sp", {10});
    f.ping("sp2-br", {10}); // Valorant: sp and sp2-br both estimate 12
    f.ping("wdc", {10});
    auto list = options(game("valorant-br"), f.inputs());
    EXPECT_EQ(order(list), (std::vector<std::string>{"sp", "sp2-br", "wdc"}));
    EXPECT_EQ(best(list), c.best);
    EXPECT_EQ(choiceFor(game("valorant-br"), f.inputs()).server, c.best);
  }
}

// An explicit server is used even when it is not among the game's options, such as sp2 for cs2-br.
// "auto", empty, unknown, wrongly cased or other-game choices give the automatic pick. The best
// mark never follows the explicit choice.
TEST(Options, ExplicitChoiceStandsButBestStaysTheAutomaticOne) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> choice;
    const char* server;
    bool automatic;
  };
  const Case cases[] = {
      {"explicit server", {{"cs2-br", "wdc"}}, "wdc", false},
      {"explicit, not an option of the game", {{"cs2-br", "sp2"}}, "sp2", false},
      {"auto", {{"cs2-br", "auto"}}, "sp", true},
      {"empty", {{"cs2-br", ""}}, "sp", true},
      {"unknown server", {{"cs2-br", "marte"}}, "sp", true},
      {"ids are exact", {{"cs2-br", "WDC"}}, "sp", true},
      {"another game's choice", {{"albion-americas", "wdc"}}, "sp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.importAll();
    f.choice = c.choice;
    // sp and wdc both ping 5 and sp2-br pings 50; in every case the automatic pick comes out as
    // sp.
    f.ping("sp", {5});
    f.ping("sp2-br", {50});
    f.ping("wdc", {5});
    auto choice = choiceFor(game("cs2-br"), f.inputs());
    EXPECT_EQ(choice.server, c.server);
    EXPECT_EQ(choice.automatic, c.automatic);
    EXPECT_EQ(best(options(game("cs2-br"), f.inputs())), "sp");
  }
}

TEST(Options, CalibrationOverridesAndAddsOptions) {
  Fixture f;
  f.importAll();
  f.calib = {{"sp2-br", {{"albion-americas", 100}}}, {"sp", {{"albion-americas", 90.5}}}};
  f.ping("sp", {20});
  f.ping("sp2", {15});
  f.ping("wdc", {130});
  auto list = options(game("albion-americas"), f.inputs());
  ASSERT_EQ(order(list), (std::vector<std::string>{"sp", "sp2-br", "sp2", "wdc"}));
  EXPECT_DOUBLE_EQ(list[0].RelayMs, 90.5);
  EXPECT_TRUE(list[0].Measured);
  EXPECT_DOUBLE_EQ(list[1].EstimateMs, 115); // shares sp2's probe: 15 + 100
  EXPECT_TRUE(list[1].Measured);
  EXPECT_FALSE(list[2].Measured);
  EXPECT_EQ(best(list), "sp");
}

// A fixed game is still ranked (wdc first at 1 + 2.2), but the best mark and the choice stay on
// its default server, sp2.
TEST(Options, FixedGameAlwaysUsesItsDefaultServer) {
  Fixture f;
  f.importAll();
  f.ping("sp", {1});
  f.ping("sp2", {100});
  f.ping("wdc", {1});
  Game fixed = game("albion-americas");
  fixed.Fixed = true;
  auto list = options(fixed, f.inputs());
  EXPECT_EQ(list.front().Server, "wdc");
  EXPECT_EQ(best(list), "sp2");
  EXPECT_EQ(choiceFor(fixed, f.inputs()).server, "sp2");
}

// An option is current only while connected and only for the connected game and server.
TEST(Options, MarksTheServerInUseAndNothingWithoutOptions) {
  Fixture f;
  f.connected = true;
  f.connectedGame = "albion-americas";
  f.connectedServer = "wdc";
  for (const Option& o : options(game("albion-americas"), f.inputs()))
    EXPECT_EQ(o.Current, o.Server == "wdc") << o.Server;
  f.connected = false;
  for (const Option& o : options(game("albion-americas"), f.inputs()))
    EXPECT_FALSE(o.Current);

  // A game the catalogue has no options for gives a list that encodes as JSON null, and its choice
  // falls back to the game's own server field.
  Game unknown;
  unknown.ID = "sem-servidor";
  unknown.Server = "sp";
  EXPECT_EQ(optionsToJson(options(unknown, f.inputs())), nullptr);
  EXPECT_EQ(choiceFor(unknown, f.inputs()).server, "sp");
}

// The probe must target the game's ping address and hold at least five samples: (4 × 40 + 50) / 5
// = 42. While connected the probe's 9 ms samples are ignored. Only a baseline of at least five
// samples for the connected game counts, and being connected to another game gives 0.
TEST(DirectMs, NeedsFiveSamplesOfTheCurrentTargetOrTheBaselineWhileConnected) {
  const Game& albion = game("albion-americas"); // ping target 5.188.123.65
  Stats five;
  five.Count = 5;
  five.Avg = 33;
  Stats four = five;
  four.Count = 4;
  struct Case {
    const char* name;
    const char* probeTarget;
    std::vector<double> samples;
    bool connected;
    const char* connectedGame;
    std::optional<Stats> baseline;
    double want;
  };
  const std::vector<Case> cases = {
      {"four samples", "5.188.123.65", {40, 40, 40, 40}, false, "", {}, 0},
      {"five samples", "5.188.123.65", {40, 40, 40, 40, 50}, false, "", {}, 42},
      {"five lost", "5.188.123.65", {lost, lost, lost, lost, lost}, false, "", {}, 0},
      {"another target", "155.133.227.35", {40, 40, 40, 40, 40}, false, "", {}, 0},
      {"connected: baseline", "5.188.123.65", {9, 9, 9, 9, 9}, true, "albion-americas", five, 33},
      {"connected: short baseline",
       "5.188.123.65",
       {9, 9, 9, 9, 9},
       true,
       "albion-americas",
       four,
       0},
      {"connected: no baseline", "5.188.123.65", {9, 9, 9, 9, 9}, true, "albion-americas", {}, 0},
      {"connected to another game", "5.188.123.65", {9, 9, 9, 9, 9}, true, "cs2-br", five, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // `reset` both sets the probe's target and clears its samples.
    f.gameProbe.reset(c.probeTarget);
    auto at = std::chrono::system_clock::now();
    for (double v : c.samples)
      f.gameProbe.add(at += 1s, v == lost, v == lost ? 0 : v);
    f.connected = c.connected;
    f.connectedGame = c.connectedGame;
    f.baseline = c.baseline;
    EXPECT_DOUBLE_EQ(directMs(albion, f.inputs()), c.want);
  }
}

// Resetting to the same target still throws away the five samples, so the direct figure drops back
// to 0 until new samples arrive.
TEST(DirectMs, StartsOverAfterTheTargetChanges) {
  Fixture f;
  f.gameProbe.reset("5.188.123.65");
  auto at = std::chrono::system_clock::now();
  for (int i = 0; i < 5; ++i)
    f.gameProbe.add(at += 1s, false, 20);
  EXPECT_EQ(directMs(game("albion-americas"), f.inputs()), 20);
  f.gameProbe.reset("5.188.123.65");
  EXPECT_EQ(directMs(game("albion-americas"), f.inputs()), 0);
}

} // namespace
} // namespace rivanto
