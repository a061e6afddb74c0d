/*
 * Exercises loadValveRoutes over a fake transport. It asks for the relay configuration, widens
 * each relay address to its /24 range, adds the ranges the game lacks and aims the ping target at
 * the first relay. Failed or unusable replies leave the catalogue routes and ping target as they
 * were.
 */
#include "discovery/valve.h"

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/text.h"
#include "support/fake_transport.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;

class Valve : public ::testing::Test {
protected:
  // Each test starts from a game whose dynamic tag names the gru point and which already holds one
  // catalogue range and a ping target.
  Valve() {
    openLog(logPath);
    game.Dynamic = "valve-sdr:gru";
    game.Routes = {"155.133.227.0/24"};
    game.PingTarget = "155.133.227.35";
  }
  ~Valve() override { closeLog(); }

  // Cuts a fixed 20-character prefix off each log line and drops blank lines.
  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(readFile(logPath).value_or("")))
      if (!line.empty()) lines.push_back(line.substr(20));
    return lines;
  }
  // Builds a reply with the single gru point carrying the given relay objects.
  static std::string pops(const std::string& relays) {
    return R"({"revision":1,"pops":{"gru":{"desc":"Sao Paulo","relays":[)" + relays + "]}}}";
  }

  testing::TempDir dir;
  std::string logPath = joinPath(dir.path(), "valve.log");
  testing::FakeTransport fake;
  Game game;
};

TEST_F(Valve, AddsEachRelaysRangeOnceAndAimsAtTheFirstRelay) {
  std::string answer =
      pops(R"({"ipv4":"155.133.227.10","port_range":[27015,27060]},)"
           R"({"ipv4":"155.133.227.20"},{"ipv4":"155.133.226.5"},{"ipv4":"1.2.3"})");
  fake.answer(200, answer);
  fake.answer(200, answer);
  loadValveRoutes(game, fake, "https://steam.test/");
  loadValveRoutes(game, fake, "https://steam.test");
  EXPECT_EQ(game.Routes, (std::vector<std::string>{"155.133.227.0/24", "155.133.226.0/24"}));
  EXPECT_EQ(game.PingTarget, "155.133.227.10");
  EXPECT_EQ(logLines(), (std::vector<std::string>{"SDR gru: 2 rotas", "SDR gru: 2 rotas"}));
  OutgoingRequest sent = fake.sent().at(0);
  // The base given with a trailing slash still yields one slash before the path.
  EXPECT_EQ(sent.url, "https://steam.test/ISteamApps/GetSDRConfig/v1/?appid=730");
  EXPECT_EQ(sent.timeout, 8s);
}

// The empty first address clears the target, yet the second relay still adds its range.
TEST_F(Valve, AnEmptyFirstAddressEmptiesThePingTarget) {
  fake.answer(200, pops(R"({"ipv4":""},{"ipv4":"155.133.226.5"})"));
  loadValveRoutes(game, fake, "https://steam.test");
  EXPECT_EQ(game.Routes, (std::vector<std::string>{"155.133.227.0/24", "155.133.226.0/24"}));
  EXPECT_EQ(game.PingTarget, "");
}

// Four different failures in turn: a transport error, a 500 reply, a reply without the gru point,
// and a gru point with no relays.
TEST_F(Valve, FailuresKeepTheCatalogueRanges) {
  const Game before = game;
  fake.fail("tempo esgotado");
  fake.answer(500, "<html>erro</html>");
  fake.answer(200, R"({"pops":{"sea":{"relays":[{"ipv4":"1.2.3.4"}]}}})");
  fake.answer(200, pops(""));
  for (int i = 0; i < 4; ++i)
    loadValveRoutes(game, fake, "https://steam.test");
  EXPECT_EQ(game.Routes, before.Routes);
  EXPECT_EQ(game.PingTarget, before.PingTarget);
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SDR: tempo esgotado (usando rotas padrão)");
  EXPECT_TRUE(lines[1].starts_with("SDR: ")) << lines[1];
}

// Neither an empty dynamic tag nor one with another prefix leads to any request.
TEST_F(Valve, OtherGamesSendNothing) {
  for (const char* dynamic : {"", "outro:gru"}) {
    game.Dynamic = dynamic;
    loadValveRoutes(game, fake, "https://steam.test");
  }
  EXPECT_TRUE(fake.sent().empty());
}

} // namespace
} // namespace rivanto
