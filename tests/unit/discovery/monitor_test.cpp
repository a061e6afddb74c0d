#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/text.h"
#include "catalog/catalog.h"
#include "core/app.h"
#include "discovery/learn.h"
#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;
using testing::FakeWorld;

// An App over a fake world whose capture, socket owners and processes the test sets, with its
// log in the test's data folder.
class Monitor : public ::testing::Test {
protected:
  Monitor() {
    openLog(logPath);
    Ambiente a = world.ambiente();
    a.capturar = [this](const std::vector<int>& ports, std::chrono::milliseconds length) {
      capturedPorts.push_back(ports);
      EXPECT_EQ(length, 5s);
      return nextCapture;
    };
    a.donosUdp = [this] { return owners; };
    a.processos = [this] { return procs; };
    app = std::make_unique<App>(std::move(a));
  }
  ~Monitor() override { closeLog(); }

  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(readFile(logPath).value_or("")))
      if (!line.empty()) lines.push_back(line.substr(line.find(' ', 11) + 1)); // without the date and time
    return lines;
  }
  std::shared_ptr<LiveFlow> row(const std::string& key) {
    std::lock_guard lock(app->mu);
    auto found = app->flows.find(key);
    return found == app->flows.end() ? nullptr : std::make_shared<LiveFlow>(*found->second);
  }
  void watching(bool yes) {
    std::lock_guard lock(app->mu);
    app->lastSeen = world.now - (yes ? 1s : 10s);
  }

  testing::DataDir data;
  std::string logPath = joinPath(data.root(), "monitor.log");
  FakeWorld world;
  Result<std::vector<Flow>> nextCapture = std::vector<Flow>{};
  std::vector<std::vector<int>> capturedPorts;
  std::map<int, std::uint32_t> owners;
  Processos procs;
  std::unique_ptr<App> app;
};

TEST_F(Monitor, CapturesTheWatchedGamesPortsPacedByWhetherTheInterfaceWatches) {
  watching(true);
  EXPECT_EQ(app->monitorRound(), 5s);
  watching(false);
  EXPECT_EQ(app->monitorRound(), 60s);
  ASSERT_EQ(capturedPorts.size(), 2u);
  EXPECT_EQ(capturedPorts[0], (std::vector<int>{5055, 5056, 4535}));

  // A game without learn ports, or a process that is not elevated, never captures.
  {
    std::lock_guard lock(app->mu);
    app->selectedGame = "cs2-br";
  }
  app->monitorRound();
  {
    std::lock_guard lock(app->mu);
    app->selectedGame = "albion-americas";
  }
  world.admin = false;
  nextCapture = std::unexpected(Erro{"pktmon não encontrado neste Windows"});
  app->monitorRound();
  EXPECT_EQ(capturedPorts.size(), 2u);
  std::lock_guard lock(app->mu);
  EXPECT_EQ(app->learnErr, "");
}

TEST_F(Monitor, EachDistinctCaptureErrorIsLoggedOnceAndASuccessClearsIt) {
  const std::vector<std::string> errors = {"a", "a", "b", "", "a"};
  for (const std::string& e : errors) {
    if (e.empty())
      nextCapture = std::vector<Flow>{};
    else
      nextCapture = std::unexpected(Erro{e});
    app->monitorRound();
    std::lock_guard lock(app->mu);
    EXPECT_EQ(app->learnErr, e);
  }
  EXPECT_EQ(logLines(), (std::vector<std::string>{"captura do jogo: a", "captura do jogo: b",
                                                  "captura do jogo: a"}));
}

TEST_F(Monitor, RatesProcessesAndExpiry) {
  {
    std::lock_guard lock(app->mu);
    app->gameExe = "Albion-Online.exe";
  }
  owners = {{40000, 77}};
  procs.porPid = {{77, "AlbionLauncher.exe"}};
  nextCapture = std::vector<Flow>{{"5.188.125.9", 5056, 40000, 10000, 20},
                                  {"5.188.125.10", 5056, 40001, 500, 2}};
  app->monitorRound();
  auto first = row("5.188.125.9:5056");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Rate, 2000);
  EXPECT_EQ(first->Proc, "AlbionLauncher.exe");
  EXPECT_EQ(row("5.188.125.10:5056")->Proc, "Albion-Online.exe");

  world.now += 10s;
  nextCapture = std::vector<Flow>{{"5.188.125.10", 5056, 40001, 1000, 4}};
  app->monitorRound();
  EXPECT_EQ(row("5.188.125.9:5056")->Rate, 0);
  EXPECT_EQ(row("5.188.125.9:5056")->flow.Bytes, 10000); // the counts of its last sighting
  EXPECT_EQ(row("5.188.125.10:5056")->Rate, 200);

  world.now += 21s; // 31 s after the first flow's last sighting
  nextCapture = std::vector<Flow>{{"5.188.125.10", 5056, 40001, 1000, 4}};
  app->monitorRound();
  EXPECT_FALSE(row("5.188.125.9:5056"));
  EXPECT_TRUE(row("5.188.125.10:5056"));
}

TEST_F(Monitor, SocketFlowsHaveNoRateUntilACaptureSeesThem) {
  const Game& albion = *gameByID("albion-americas");
  app->seeFlows(albion, {{"5.188.125.9", 5056, 40000, 0, 0}});
  auto seen = row("5.188.125.9:5056");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->RateAt, std::chrono::system_clock::time_point{});
  EXPECT_EQ(seen->First, world.now);
  world.now += 5s;
  nextCapture = std::vector<Flow>{{"5.188.125.9", 5056, 40000, 5000, 10}};
  app->monitorRound();
  EXPECT_EQ(row("5.188.125.9:5056")->RateAt, world.now);
  EXPECT_EQ(row("5.188.125.9:5056")->First, world.now - 5s);
}

TEST_F(Monitor, LearnsTheUncoveredRangesOnce) {
  const Game& albion = *gameByID("albion-americas");
  app->seeFlows(albion, {{"5.188.125.9", 5056, 1, 0, 0}, {"203.0.113.8", 5056, 2, 0, 0}});
  EXPECT_EQ(loadLearned("albion-americas"), (std::vector<std::string>{"203.0.113.0/24"}));
  app->seeFlows(albion, {{"203.0.113.99", 5056, 3, 0, 0}});
  EXPECT_EQ(loadLearned("albion-americas"), (std::vector<std::string>{"203.0.113.0/24"}));
  EXPECT_EQ(logLines(), (std::vector<std::string>{"servidores novos de albion-americas: "
                                                  "[203.0.113.0/24] (IPs [5.188.125.9 "
                                                  "203.0.113.8])"}));

  // A game without a learn key learns nothing.
  const Game& cs2 = *gameByID("cs2-br");
  app->seeFlows(cs2, {{"198.51.100.7", 27015, 4, 0, 0}});
  EXPECT_EQ(logLines().size(), 1u);
}

} // namespace
} // namespace rivanto
