// Starting the WireGuard installation: when it starts, one at a time, and the state the page sees.
#include <gtest/gtest.h>

#include "support/wait.h"
#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

using testing::FakeWorld;

// An installation that runs until the test lets it end with `result`.
struct HeldInstall {
  Sinal release;
  Result<> result;
  std::function<Result<>(const Sinal&)> fn() {
    return [this](const Sinal&) {
      release.esperar();
      return result;
    };
  }
};

Json installState(App& app) {
  return app.state()["wgInstalacao"];
}

TEST(GarantirWireGuard, StartsNothingWhenPresentOrNotElevated) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present ? "present" : "not elevated");
    testing::DataDir data;
    FakeWorld world;
    if (!present) {
      world.wireguard.clear();
      world.admin = false;
    }
    App app(world.ambiente());
    app.garantirWireGuard();
    EXPECT_EQ(world.installs, 0);
    EXPECT_EQ(installState(app), Json({{"estado", ""}}));
  }
}

TEST(GarantirWireGuard, OneInstallationAtATimeEndingReady) {
  testing::DataDir data;
  FakeWorld world;
  world.wireguard.clear();
  HeldInstall held;
  world.install = held.fn();
  App app(world.ambiente());
  app.garantirWireGuard();
  EXPECT_EQ(installState(app), Json({{"estado", "instalando"}}));
  ASSERT_TRUE(testing::waitFor([&] { return world.installs == 1; }));
  app.garantirWireGuard(); // a connect while it runs
  app.garantirWireGuard();
  world.wireguard = "/usr/bin/wg-quick";
  held.release.fechar();
  ASSERT_TRUE(testing::waitFor([&] { return installState(app)["estado"] == "pronto"; }));
  EXPECT_EQ(installState(app), Json({{"estado", "pronto"}}));
  EXPECT_EQ(world.installs, 1);
  EXPECT_EQ(app.state()["wireguard"], true); // seen at once, not at the next periodic look
}

TEST(GarantirWireGuard, AFailureIsShownAndTheNextCallTriesAgain) {
  testing::DataDir data;
  FakeWorld world;
  world.wireguard.clear();
  HeldInstall first;
  first.result = falha("o instalador do WireGuard não confere; não instalei");
  first.release.fechar();
  world.install = first.fn();
  App app(world.ambiente());
  app.garantirWireGuard();
  ASSERT_TRUE(testing::waitFor([&] { return installState(app)["estado"] == "erro"; }));
  EXPECT_EQ(
      installState(app),
      Json({{"estado", "erro"}, {"erro", "o instalador do WireGuard não confere; não instalei"}}));

  HeldInstall second;
  world.install = second.fn();
  EXPECT_FALSE(app.connect("cs2-br", "sp"));
  EXPECT_EQ(installState(app), Json({{"estado", "instalando"}})); // the old error is cleared
  ASSERT_TRUE(testing::waitFor([&] { return world.installs == 2; }));
  second.release.fechar();
  ASSERT_TRUE(testing::waitFor([&] { return installState(app)["estado"] == "pronto"; }));
}

TEST(GarantirWireGuard, ClosingTheAppCutsTheInstallationsWaitShort) {
  testing::DataDir data;
  FakeWorld world;
  world.wireguard.clear();
  std::atomic<bool> stopped = false;
  world.install = [&](const Sinal& stop) -> Result<> {
    stop.esperar(); // ends only because the App closes
    stopped = true;
    return falha("o WireGuard não apareceu depois de instalar");
  };
  {
    App app(world.ambiente());
    app.garantirWireGuard();
    ASSERT_TRUE(testing::waitFor([&] { return world.installs == 1; }));
  } // the App's end closes stop and waits for the installation

  EXPECT_TRUE(stopped);
}

} // namespace
} // namespace rivanto
