#include <gtest/gtest.h>

#include "discovery/learn.h"
#include "tunnel/conf.h"
#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

using testing::FakeWorld;

TEST(State, BeforeAnySample) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  Json s = app.state();
  EXPECT_EQ(s["game"]["count"], 0);
  EXPECT_TRUE(s["game"]["history"].is_null());
  EXPECT_EQ(s["game"]["avg"], 0);
  EXPECT_TRUE(s["minutes"].is_null());
  EXPECT_EQ(s["direct"], Json({{"ms", 0}}));
  EXPECT_TRUE(s["baseline"].is_null());
  EXPECT_EQ(s["options"].size(), 3u); // Albion: sp, sp2, wdc
  EXPECT_EQ(app.lastSeen, world.now);
}

TEST(State, ATunnelThatStoppedBehindOurBackIsReported) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(app.connect("cs2-br", "auto"));
  world.now += std::chrono::seconds(90);
  Json connected = app.state();
  EXPECT_EQ(connected["connected"], true);
  EXPECT_EQ(connected["connectedFor"], 90);
  EXPECT_EQ(connected["rxBytes"], 1234);
  EXPECT_EQ(connected["txBytes"], 5678);
  EXPECT_TRUE(connected["pending"].is_null());
  EXPECT_EQ(connected["selectedGame"], "cs2-br"); // connecting a game selects it
  EXPECT_EQ(connected["choice"], "sp2-br");

  world.running = false;
  Json dropped = app.state();
  EXPECT_EQ(dropped["connected"], false);
  EXPECT_EQ(dropped["error"], "o túnel caiu");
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
  EXPECT_TRUE(app.state()["pending"].is_null());
  ASSERT_TRUE(addLearned("albion-americas", {"5.188.124.0/24"}));
  EXPECT_EQ(app.state()["pending"], Json::array({"5.188.124.0/24"}));
  ASSERT_TRUE(app.connect("albion-americas", "sp2")); // the next connect carries it
  EXPECT_TRUE(app.state()["pending"].is_null());
  EXPECT_EQ(app.activeRoutes.back(), "5.188.124.0/24");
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
  EXPECT_EQ(flows[0]["since"], 10);
  EXPECT_EQ(flows[0]["rateKnown"], false);
  EXPECT_EQ(flows[0]["tunnel"], false);
}

} // namespace
} // namespace rivanto
