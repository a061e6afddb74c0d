/*
 * Checks the App built on a FakeWorld inside a temporary data directory: which game and probes it
 * starts with, a shutdown raced from several threads, and re-aiming the game probe when the
 * catalog's ping target changes.
 */
#include <thread>

#include <gtest/gtest.h>

#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

using testing::FakeWorld;

TEST(App, StartsOnTheFirstGameWithOneProbePerRelayHost) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  EXPECT_EQ(app.selectedGame, "albion-americas");
  EXPECT_EQ(app.gameProbe->target(), "5.188.123.65");
  EXPECT_EQ(app.serverProbes.size(), 4u);
  // The two ids name the same host, so the map holds one shared probe pointer for both instead of
  // probing that host twice.
  EXPECT_EQ(app.serverProbes.at("sp2-br"), app.serverProbes.at("sp2")); // same host
  EXPECT_NE(app.serverProbes.at("sp"), app.serverProbes.at("wdc"));
  EXPECT_EQ(app.serverProbes.at("wdc")->target(), servers()[3].Host);
}

TEST(App, ShutdownClosesStopThenQuitOnceFromAnyNumberOfCallers) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  EXPECT_FALSE(app.quit.fechado());
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] { app.shutdown(); });
  for (auto& caller : callers)
    caller.join();
  app.shutdown();
  EXPECT_TRUE(app.quit.fechado());
  EXPECT_TRUE(app.stop.fechado());
  app.quit.esperar(); // returns at once
}

TEST(App, ReaimFollowsTheSelectedGamesCurrentPingTarget) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  testing::feed(*app.gameProbe, world, 5, 30);
  app.reaimGameProbe(); // unchanged target: samples kept
  EXPECT_EQ(app.gameProbe->stats().Count, 5);

  Game& cs2 = *gameByID("cs2-br");
  std::string original;
  {
    std::lock_guard lock(catalogMu);
    original = cs2.PingTarget;
    cs2.PingTarget = "155.133.227.99"; // as a live relay list would replace it
  }
  app.selectedGame = "cs2-br";
  app.reaimGameProbe();
  EXPECT_EQ(app.gameProbe->target(), "155.133.227.99");
  // A new target means a new probe, so the five samples fed earlier are gone.
  EXPECT_EQ(app.gameProbe->stats().Count, 0);
  std::lock_guard lock(catalogMu);
  // The catalog is shared, so the original target is put back under the same lock before later
  // tests read it.
  cs2.PingTarget = original;
}

} // namespace
} // namespace rivanto
