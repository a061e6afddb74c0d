/*
 * Checks the JSON state document the App serves. Its bytes are compared with a reference built
 * member by member through a Json tree, after fillRichly has loaded probes, flows, settings and
 * optionally a connection. Separate tests cover the document before any sample, a tunnel that
 * stopped outside the App, ranges learned after connecting, WireGuard appearing and vanishing, and
 * the order and places of flows. referenceState reads everything under the App's lock.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/catalog.h"
#include "discovery/learn.h"
#include "sysmon/sysinfo.h"
#include "tunnel/conf.h"
#include "unit/core/app_fixture.h"
#include "update/atualizacao.h"

namespace rivanto {
namespace {

using testing::FakeWorld;

// The state document as it was first built, member by member through a Json tree, from what the
// App holds. The document written directly must match it byte for byte: the interface, and
// anything else reading the API, rely on its members, their order and their formats.
Json referenceState(App& app) {
  // The lock is held for the whole build, so every member is read from one consistent moment.
  std::lock_guard lock(app.mu);
  auto now = app.ambiente.clock();
  Game* shown = gameByID(app.selectedGame);
  // An unknown selected id falls back to the first game in the catalog.
  if (!shown) shown = &games().front();
  // Connected counts only while the tunnel still runs; in that case the shown game becomes the
  // connected one instead of the selected one.
  bool effective = app.connected && app.ambiente.tunnelRunning();
  if (effective)
    if (Game* game = gameByID(app.connectedGame)) shown = game;
  auto seconds = [](auto d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); };

  Json serverList = Json::array();
  for (const Server& server : servers()) {
    Json j = Json::object();
    j["id"] = server.ID;
    j["name"] = server.Name;
    j["host"] = server.Host;
    j["country"] = server.Country;
    j["hops"] = server.Hops;
    j["imported"] = loadServerConf(confID(server)).has_value();
    j["stats"] = statsToJson(app.serverProbes.at(server.ID)->stats());
    Json relay = Json::object();
    for (const auto& [game, ms] : server.RelayToGameMs)
      relay[game] = jsonNumber(ms);
    j["relayToGameMs"] = relay;
    serverList.push_back(j);
  }
  Json gameList = Json::array();
  for (const Game& game : games())
    gameList.push_back(gameToJson(game));

  std::vector<LiveFlow> flows;
  for (const auto& [key, flow] : app.flows)
    flows.push_back(*flow);
  auto key = [](const LiveFlow& f) { return f.flow.IP + std::to_string(f.flow.Port); };
  std::stable_sort(flows.begin(), flows.end(), [&](const LiveFlow& a, const LiveFlow& b) {
    if (a.Rate != b.Rate) return a.Rate > b.Rate;
    if (a.First != b.First) return a.First < b.First;
    return key(a) < key(b);
  });
  Json flowList = Json::array();
  for (const LiveFlow& f : flows) {
    std::string place;
    // The place is the first of the shown game's places whose CIDR covers the flow's IP, or empty
    // when none does.
    for (const Place& p : shown->Places)
      if (covered(f.flow.IP, {p.CIDR})) {
        place = p.Where;
        break;
      }
    Json j = Json::object();
    j["ip"] = f.flow.IP;
    j["port"] = f.flow.Port;
    j["proc"] = f.Proc;
    j["rate"] = jsonNumber(f.Rate);
    // A rate counts as known only once its time stamp differs from the zero time point.
    j["rateKnown"] = f.RateAt != std::chrono::system_clock::time_point{};
    j["place"] = place;
    j["tunnel"] = effective && covered(f.flow.IP, app.activeRoutes);
    j["since"] = seconds(now - f.First);
    flowList.push_back(j);
  }

  RelayChoice choice = app.choiceFor(*shown);
  // The std::map holds members sorted by key, and sortedObject builds the returned document from
  // it.
  std::map<std::string, Json> doc;
  doc["version"] = appVersion();
  doc["admin"] = app.ambiente.admin();
  doc["wireguard"] = !app.ambiente.wireguard().empty();
  doc["wgInstalacao"] = toJson(app.wg);
  doc["games"] = gameList;
  doc["servers"] = serverList;
  doc["selectedGame"] = app.selectedGame;
  doc["game"] = statsToJson(app.gameProbe->stats());
  doc["minutes"] = samplesToJson(app.gameProbe->minuteHistory());
  doc["connected"] = effective;
  doc["connectedGame"] = app.connectedGame;
  doc["connectedServer"] = app.connectedServer;
  doc["baseline"] = app.baseline ? statsToJson(*app.baseline) : Json(nullptr);
  doc["error"] = app.lastErr;
  doc["options"] = optionsToJson(app.options(*shown));
  doc["choice"] = choice.server;
  doc["auto"] = choice.automatic;
  doc["suggest"] = app.suggest;
  doc["direct"] = Json{{"ms", jsonNumber(app.directMs(*shown))}};
  doc["sys"] = toJson(app.sys.get());
  doc["autoConnect"] = app.settings.AutoConnect;
  doc["gameRunning"] = app.gameRunning;
  doc["location"] = app.location ? toJson(*app.location) : Json(nullptr);
  doc["learnError"] = app.learnErr;
  doc["registro"] = toJson(app.registro);
  doc["atualizacao"] = toJson(estadoAtualizacao());
  doc["flows"] = flowList;
  // Tunnel members appear only while connected. Pending lists the shown game's routes that are not
  // yet active, and is null rather than an empty array.
  if (effective) {
    Json pending = Json::array();
    for (const std::string& block : routesFor(*shown))
      if (std::find(app.activeRoutes.begin(), app.activeRoutes.end(), block) ==
          app.activeRoutes.end())
        pending.push_back(block);
    doc["pending"] = pending.empty() ? Json(nullptr) : pending;
    doc["connectedFor"] = seconds(now - app.connectedAt);
    Transfer transfer = app.ambiente.tunnelTransfer();
    doc["rxBytes"] = transfer.rx;
    doc["txBytes"] = transfer.tx;
  }
  return sortedObject(doc);
}

// Everything the document can carry: probes with full histories, closed and open minute buckets
// and fractional figures, a baseline, flows with text that needs escaping, imported relays, a
// calibration, learned ranges still pending and an error.
void fillRichly(App& app, FakeWorld& world, bool connect) {
  // Two relays get a saved configuration, so their imported flag is true and sp2 can be connected.
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(saveServerConf("wdc", testing::validConf()));
  std::vector<Probe*> probes{app.gameProbe.get()};
  for (auto& [id, probe] : app.serverProbes)
    probes.push_back(probe.get());
  // Every probe gets 1877 samples, one per second back to 31 minutes 17 seconds ago, with up to
  // 250 ms of jitter. For example, i = 1 gives 21.37, and every 13th sample sets the flag.
  for (Probe* probe : probes)
    for (int i = 31 * 60 + 17; i > 0; --i)
      probe->add(world.now - std::chrono::milliseconds(i * 1000 + i % 3 * 125), i % 13 == 0,
                 20 + i % 7 + (i % 5) * 0.37);
  {
    std::lock_guard lock(app.mu);
    app.settings.Calib["sp"]["albion-americas"] = 71.25;
    app.location = Location{"São Paulo <SP> & região", -23.5, -46.6};
    app.suggest = "cs2-br";
  }
  if (connect) {
    ASSERT_TRUE(app.connect("albion-americas", "sp2"));
    ASSERT_TRUE(addLearned("albion-americas", {"5.188.124.0/24"}));
    // Forty-two seconds pass after connecting, so connectedFor is not zero.
    world.now += std::chrono::seconds(42);
  }
  std::lock_guard lock(app.mu);
  app.lastErr = "falhou: <b>\"aspas\"</b> & \x01 \xff";
  // Twelve flows are built. i = 0, 4 and 8 go to 85.234.70.x and the rest to 5.188.125.i, with
  // ports cycling from 5055 to 5057. The rate is 0 when i is a multiple of 3, otherwise 1000.5
  // times i mod 4, so i = 4 also gets 0. RateAt is left unset for i = 0, 5 and 10, and start times
  // repeat every six, giving ties for the sort.
  for (int i = 0; i < 12; ++i) {
    auto flow = std::make_shared<LiveFlow>();
    flow->flow.IP =
        i % 4 == 0 ? "85.234.70." + std::to_string(i) : "5.188.125." + std::to_string(i);
    flow->flow.Port = 5055 + i % 3;
    flow->Proc = i % 2 ? "Albion-Online.exe" : "jogo \"ção\" <1>\t.exe";
    flow->Rate = i % 3 == 0 ? 0 : 1000.5 * (i % 4);
    if (i % 5) flow->RateAt = world.now;
    flow->First = world.now - std::chrono::seconds(i % 6);
    flow->Last = world.now;
    app.flows[flow->flow.IP + ":" + std::to_string(flow->flow.Port)] = flow;
  }
}

TEST(State, DocumentBytesMatchTheTreeBuiltDocument) {
  // Both the unconnected and the connected run are needed, since the tunnel members and the
  // baseline exist only in the second.
  for (bool connect : {false, true}) {
    SCOPED_TRACE(connect ? "connected" : "not connected");
    testing::DataDir data;
    FakeWorld world;
    App app(world.ambiente());
    fillRichly(app, world, connect);
    std::string expected = encodeApiJson(referenceState(app));
    // Both the direct reply and the encoded state() must equal the reference bytes.
    std::string reply = app.stateReply();
    EXPECT_EQ(reply, expected);
    EXPECT_EQ(encodeApiJson(app.state()), expected);
    ASSERT_TRUE(app.state()["baseline"].is_object() == connect);
    EXPECT_EQ(app.state()["connected"], connect);
    // A second poll, after more samples, still matches (nothing formatted once goes stale).
    world.now += std::chrono::seconds(61);
    app.gameProbe->add(world.now, false, 33.3);
    EXPECT_EQ(app.stateReply(), encodeApiJson(referenceState(app)));
  }
}

TEST(State, BeforeAnySample) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  Json s = app.state();
  // With no samples, counts and averages are zero and history members are null, not empty arrays.
  EXPECT_EQ(s["game"]["count"], 0);
  EXPECT_TRUE(s["game"]["history"].is_null());
  EXPECT_EQ(s["game"]["avg"], 0);
  EXPECT_TRUE(s["minutes"].is_null());
  EXPECT_EQ(s["direct"], Json({{"ms", 0}}));
  EXPECT_TRUE(s["baseline"].is_null());
  EXPECT_EQ(s["options"].size(), 3u); // Albion: sp, sp2, wdc
  // Building the state records the fake clock's current time as lastSeen.
  EXPECT_EQ(app.lastSeen, world.now);
}

TEST(State, ATunnelThatStoppedBehindOurBackIsReported) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  // Only sp2 is imported here, and the choice checked below resolves to sp2-br.
  ASSERT_TRUE(app.connect("cs2-br", "auto"));
  world.now += std::chrono::seconds(90);
  Json connected = app.state();
  EXPECT_EQ(connected["connected"], true);
  // connectedFor is the 90 seconds of fake clock since connecting; the byte counts are the ones
  // the fake world's tunnel reports.
  EXPECT_EQ(connected["connectedFor"], 90);
  EXPECT_EQ(connected["rxBytes"], 1234);
  EXPECT_EQ(connected["txBytes"], 5678);
  EXPECT_TRUE(connected["pending"].is_null());
  EXPECT_EQ(connected["selectedGame"], "cs2-br"); // connecting a game selects it
  EXPECT_EQ(connected["choice"], "sp2-br");

  // The fake tunnel stops without the App being told.
  world.running = false;
  Json dropped = app.state();
  EXPECT_EQ(dropped["connected"], false);
  EXPECT_EQ(dropped["error"], "o túnel caiu");
  // The connected game and server stay recorded; only the tunnel members drop out.
  EXPECT_EQ(dropped["connectedGame"], "cs2-br");
  EXPECT_EQ(dropped["connectedServer"], "sp2-br");
  for (const char* key : {"pending", "connectedFor", "rxBytes", "txBytes"})
    EXPECT_FALSE(dropped.contains(key)) << key;
  EXPECT_EQ(world.downs, 0); // noticed, not taken down
}

TEST(State, PendingListsRangesLearnedSinceConnecting) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(app.connect("albion-americas", "sp2"));
  // Every route the game had when connecting is already active, so nothing is pending.
  EXPECT_TRUE(app.state()["pending"].is_null());
  ASSERT_TRUE(addLearned("albion-americas", {"5.188.124.0/24"}));
  EXPECT_EQ(app.state()["pending"], Json::array({"5.188.124.0/24"}));
  ASSERT_TRUE(app.connect("albion-americas", "sp2")); // the next connect carries it
  EXPECT_TRUE(app.state()["pending"].is_null());
  // The reconnect appends the learned range after the game's existing routes.
  EXPECT_EQ(app.activeRoutes.back(), "5.188.124.0/24");
}

TEST(State, WireGuardInstalledWhileRunningShowsWithinSeconds) {
  testing::DataDir data;
  FakeWorld world;
  world.wireguard.clear();
  App app(world.ambiente());
  EXPECT_EQ(app.state()["wireguard"], false);
  world.wireguard = "/usr/bin/wg-quick";
  world.now += std::chrono::seconds(5);
  // After 5 seconds of fake clock, the presence of the wg-quick path is read again.
  EXPECT_EQ(app.state()["wireguard"], true);
  world.wireguard.clear(); // and its removal too
  world.now += std::chrono::seconds(5);
  EXPECT_EQ(app.state()["wireguard"], false);
}

TEST(State, FlowsAreOrderedAndPlaced) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  auto at = world.now - std::chrono::seconds(10);
  auto add = [&](std::string ip, int port, double rate,
                 std::chrono::system_clock::time_point first) {
    auto flow = std::make_shared<LiveFlow>();
    flow->flow.IP = ip;
    flow->flow.Port = port;
    flow->Rate = rate;
    flow->First = first;
    flow->Last = world.now;
    app.flows[ip + ":" + std::to_string(port)] = flow;
  };
  add("5.188.125.9", 5056, 10, at);
  add("5.188.125.9", 5055, 10, at);
  add("9.0.0.1", 1, 10, at);
  add("10.0.0.1", 1, 10, at);
  add("85.234.70.3", 5055, 10, at - std::chrono::seconds(5));
  add("5.188.123.7", 5055, 900, at);
  Json flows = app.state()["flows"];
  std::vector<std::string> order;
  for (const Json& f : flows)
    order.push_back(f["ip"].get<std::string>() + ":" + std::to_string(f["port"].get<int>()));
  EXPECT_EQ(order, (std::vector<std::string>{"5.188.123.7:5055", "85.234.70.3:5055", "10.0.0.1:1",
                                             "5.188.125.9:5055", "5.188.125.9:5056", "9.0.0.1:1"}));
  EXPECT_EQ(flows[0]["place"], "Ashburn, Virgínia (EUA)");
  EXPECT_EQ(flows[1]["place"], "Manassas, Virgínia (EUA)");
  EXPECT_EQ(flows[2]["place"], "");
  // since is the number of whole seconds between the clock and First.
  EXPECT_EQ(flows[0]["since"], 10);
  EXPECT_EQ(flows[0]["rateKnown"], false);
  // The App never connected, so no flow is marked as tunnelled.
  EXPECT_EQ(flows[0]["tunnel"], false);
}

} // namespace
} // namespace rivanto
