#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app.h"
#include "support/wait.h"
#include "tunnel/conf.h"
#include "unit/core/app_fixture.h"
#include "update/atualizacao.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;
using testing::FakeWorld;

// The boost engine as game detection sees it, with the boosts the test turns on.
struct FakeMotor : MotorDeJogo {
  std::set<std::string> on;
  std::atomic<int> trims = 0;
  std::vector<std::uint32_t> raised;
  bool refuse = false;
  bool ativo(const std::string& id) override { return on.contains(id); }
  Result<int> limparMemoria() override {
    ++trims;
    return 12;
  }
  Result<> prioridadeAlta(std::uint32_t pid, bool) override {
    if (refuse) return falha("acesso negado");
    raised.push_back(pid);
    return {};
  }
};

class Deteccao : public ::testing::Test {
protected:
  Deteccao() {
    openLog(logPath);
    Ambiente a = world.ambiente();
    a.processos = [this] { return procs; };
    a.soquetes = [this](const Pids& pids) {
      socketPids.push_back(pids);
      return sockets;
    };
    a.motor = motor;
    app = std::make_unique<App>(std::move(a));
  }
  ~Deteccao() override {
    closeLog();
    setAtualizacao(Atualizacao{});
  }

  void run(std::map<std::string, std::uint32_t> names) {
    procs = {};
    for (const auto& [name, pid] : names) {
      procs.porNome[toLowerAscii(name)] = pid;
      procs.porPid[pid] = name;
    }
  }
  int logCount(const std::string& text) {
    int n = 0;
    for (const std::string& line : splitLines(readFile(logPath).value_or("")))
      n += line.ends_with(text);
    return n;
  }
  void autoConnect(bool on) {
    std::lock_guard lock(app->mu);
    app->settings.AutoConnect = on;
    app->autoBlocked = false; // as the settings request does
  }
  bool connected() {
    std::lock_guard lock(app->mu);
    return app->connected;
  }
  template <class T>
  T field(T App::*member) {
    std::lock_guard lock(app->mu);
    return (*app).*member;
  }

  testing::DataDir data;
  std::string logPath = joinPath(data.root(), "deteccao.log");
  FakeWorld world;
  Processos procs;
  std::vector<Flow> sockets;
  std::vector<Pids> socketPids;
  std::shared_ptr<FakeMotor> motor = std::make_shared<FakeMotor>();
  std::unique_ptr<App> app;
  int tick = 0;
};

TEST_F(Deteccao, FindsTheGameByAnyOfItsNamesAndFeedsItsSockets) {
  app->autoTick(++tick);
  EXPECT_FALSE(field(&App::gameRunning));
  EXPECT_TRUE(socketPids.empty()); // no game, no socket reading

  run({{"Albion-Online_BE.exe", 41}, {"explorer.exe", 5}});
  sockets = {{"203.0.113.8", 5056, 40000, 0, 0}};
  app->autoTick(++tick);
  EXPECT_TRUE(field(&App::gameRunning));
  EXPECT_EQ(field(&App::gameExe), "Albion-Online_BE.exe");
  ASSERT_EQ(socketPids.size(), 1u);
  EXPECT_EQ(socketPids[0], Pids{41});
  app->autoTick(++tick); // the name is known from the first tick on
  {
    std::lock_guard lock(app->mu);
    ASSERT_TRUE(app->flows.contains("203.0.113.8:5056"));
    EXPECT_EQ(app->flows["203.0.113.8:5056"]->Proc, "Albion-Online_BE.exe");
  }

  run({});
  app->autoTick(++tick);
  EXPECT_FALSE(field(&App::gameRunning));
  EXPECT_EQ(field(&App::gameExe), "Albion-Online_BE.exe"); // kept after the game ends
}

TEST_F(Deteccao, ConnectsOnceWhenTheGameStartsAndNotAgainUntilItEnds) {
  ASSERT_TRUE(saveServerConf("sp", testing::validConf()));
  ASSERT_TRUE(saveServerConf("sp2", testing::validConf()));
  ASSERT_TRUE(saveServerConf("wdc", testing::validConf()));
  autoConnect(true);
  run({{"albion-online.exe", 41}});
  app->autoTick(++tick);
  EXPECT_TRUE(connected());
  EXPECT_EQ(world.upConfs.size(), 1u);
  app->autoTick(++tick);
  EXPECT_EQ(logCount("o jogo abriu: ligando o Rivanto sozinho"), 1);

  // The user's disconnect holds until the game ends.
  ASSERT_TRUE(app->disconnect(true));
  app->autoTick(++tick);
  EXPECT_FALSE(connected());
  run({});
  app->autoTick(++tick);
  run({{"albion-online.exe", 42}});
  app->autoTick(++tick);
  EXPECT_TRUE(connected());
  EXPECT_EQ(logCount("o jogo abriu: ligando o Rivanto sozinho"), 2);
}

TEST_F(Deteccao, AFailedAutomaticConnectionIsShownAndNotRetriedUntilSwitchedAgain) {
  autoConnect(true);
  run({{"albion-online.exe", 41}});
  app->autoTick(++tick); // no key imported
  EXPECT_FALSE(connected());
  std::string error = field(&App::lastErr);
  EXPECT_NE(error.find("importe a chave"), std::string::npos) << error;
  EXPECT_TRUE(field(&App::autoBlocked));
  app->autoTick(++tick);
  EXPECT_EQ(logCount("o jogo abriu: ligando o Rivanto sozinho"), 1);
  autoConnect(true);
  app->autoTick(++tick);
  EXPECT_EQ(logCount("o jogo abriu: ligando o Rivanto sozinho"), 2);
}

TEST_F(Deteccao, NoAutomaticConnectionWhileTheStartUpdateWorkRuns) {
  for (const char* id : {"sp", "sp2", "wdc"})
    ASSERT_TRUE(saveServerConf(id, testing::validConf()));
  autoConnect(true);
  Atualizacao inicio;
  inicio.Estado = "procurando";
  inicio.Inicio = true;
  setAtualizacao(inicio);
  run({{"albion-online.exe", 41}});
  app->autoTick(++tick);
  EXPECT_FALSE(connected());
  setAtualizacao(Atualizacao{});
  app->autoTick(++tick);
  EXPECT_TRUE(connected());
}

TEST_F(Deteccao, BoostsTrimOncePerStartAndRaiseEachProcessOnce) {
  motor->on = {"ram-jogo", "prioridade-jogo"};
  run({{"albion-online.exe", 41}, {"albion-online_be.exe", 42}});
  app->autoTick(++tick);
  app->autoTick(++tick);
  ASSERT_TRUE(testing::waitFor([&] { return logCount("memória de 12 programas liberada") == 1; }));
  EXPECT_EQ(motor->trims, 1);
  EXPECT_EQ(motor->raised, (std::vector<std::uint32_t>{41, 42}));
  EXPECT_EQ(logCount("prioridade alta para o jogo (pid 41)"), 1);

  // The game restarts with new processes: trimmed and raised again.
  run({});
  app->autoTick(++tick);
  run({{"albion-online.exe", 43}});
  app->autoTick(++tick);
  ASSERT_TRUE(testing::waitFor([&] { return motor->trims == 2; }));
  EXPECT_EQ(motor->raised, (std::vector<std::uint32_t>{41, 42, 43}));

  // A refused raise is silent and tried again on the next tick.
  motor->refuse = true;
  run({{"albion-online.exe", 44}});
  app->autoTick(++tick);
  motor->refuse = false;
  app->autoTick(++tick);
  EXPECT_EQ(motor->raised.back(), 44u);
  EXPECT_EQ(logCount("prioridade alta para o jogo (pid 44)"), 1);
}

} // namespace
} // namespace rivanto
