// Game detection: every 2 seconds, whether the watched game runs, its connected servers, the
// per-game boosts, the automatic connection, and every 30 seconds the connection check.
#include <thread>

#include "base/log.h"
#include "core/app.h"
#include "update/atualizacao.h"

namespace rivanto {

// Applies the per-game boosts once per tick. The memory trim runs only on the tick the game is
// first seen running. High priority is requested once for each pid, and prioridades remembers each
// pid that got it.
void App::boostsDoJogo(const Pids& pids, bool acabouDeAbrir) {
  MotorDeJogo* motor = ambiente.motor.get();
  if (!motor) return;
  if (acabouDeAbrir && motor->ativo("ram-jogo")) {
    // The trim walks every process; the tick does not wait for it.
    std::thread([motor = ambiente.motor] {
      Result<int> trimmed = motor->limparMemoria();
      if (trimmed)
        logf("o jogo abriu: memória de %d programas liberada", *trimmed);
      else
        logf("o jogo abriu: %s", trimmed.error().mensagem.c_str());
    }).detach();
  }
  if (motor->ativo("prioridade-jogo")) {
    for (std::uint32_t pid : pids) {
      // A pid already boosted is skipped. A failed call is not recorded, so that pid is tried
      // again on the next tick.
      if (prioridades.contains(pid)) continue;
      if (motor->prioridadeAlta(pid, true)) {
        prioridades[pid] = true;
        logf("prioridade alta para o jogo (pid %u)", pid);
      }
    }
  }
  // Drops pids that no longer run, so a new process that reuses an id gets the boost again.
  std::erase_if(prioridades, [&](const auto& entry) { return !pids.contains(entry.first); });
}

void App::autoTick(int tick) {
  std::optional<Game> game;
  {
    std::lock_guard lock(mu);
    std::lock_guard catalog(catalogMu);
    // The connected game takes precedence over the selected one. The copy lets the rest of the
    // tick work without holding mu or catalogMu.
    if (Game* found = gameByID(connected ? connectedGame : selectedGame)) game = *found;
  }
  if (!game) return;

  Processos procs = ambiente.processos();
  Pids pids;
  std::string exe;
  for (const std::string& name : game->Process) {
    auto found = procs.porNome.find(name);
    if (found == procs.porNome.end()) continue;
    pids.insert(found->second);
    // gameExe comes from the first running name in the order of game->Process.
    if (exe.empty()) exe = procs.porPid[found->second];
  }
  bool running = !pids.empty();

  if (running) {
    std::vector<Flow> seen = ambiente.soquetes(pids);
    if (!seen.empty()) seeFlows(*game, seen);
  }

  bool started = false;
  {
    std::lock_guard lock(mu);
    // True only on the step from not running to running. It must be read before gameRunning is
    // overwritten below.
    started = running && !gameRunning;
  }
  boostsDoJogo(pids, started);

  bool ligar = false;
  {
    std::lock_guard lock(mu);
    gameRunning = running;
    if (!exe.empty()) gameExe = exe;
    // A failed automatic connection sets autoBlocked, which stops retries on every tick until the
    // game closes.
    if (!running) autoBlocked = false;
    ligar = running && settings.AutoConnect && !connected && !autoBlocked &&
            !estadoAtualizacao().Inicio;
  }
  if (ligar) {
    logf("o jogo abriu: ligando o Rivanto sozinho");
    if (auto result = connect(game->ID, "auto"); !result) {
      std::lock_guard lock(mu);
      lastErr = result.error().mensagem;
      autoBlocked = true;
    }
  }
  // Ticks are 2 seconds apart, so every 15th tick means every 30 seconds.
  if (tick % 15 == 0) checkConnected();
}

void App::autoLoop() {
  // Counting starts at 1, so the first connection check runs on tick 15, about 30 seconds in.
  for (int tick = 1; !stop.esperarPor(std::chrono::seconds(2)); ++tick)
    autoTick(tick);
}

} // namespace rivanto
