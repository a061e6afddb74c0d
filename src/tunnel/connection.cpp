// Connecting a game through a relay, disconnecting, and the periodic check while connected.
#include <cmath>

#include "base/log.h"
#include "catalog/catalog.h"
#include "core/app.h"
#include "discovery/learn.h"

namespace rivanto {

static std::string pingTargetOf(const Game& game) {
  std::lock_guard lock(catalogMu);
  return game.PingTarget;
}

Result<> App::selectGameLocked(const Game& game) {
  if (connected || tunnelBusy) return falha("desligue o túnel antes de trocar de jogo");
  selectedGame = game.ID;
  gameProbe->reset(pingTargetOf(game));
  return {};
}

Result<> App::connect(const std::string& gameID, std::string serverID) {
  Game* game = gameByID(gameID);
  if (!game) return falha("jogo desconhecido");
  // One connection change at a time, from the choice to the recorded result: two requests at
  // once (a double click, a switch while connecting) end naming the relay that really runs.
  std::lock_guard operation(tunnelOpMu);
  if (closing_) return falha("o Rivanto está fechando");
  bool wasConnected = false;
  {
    std::lock_guard lock(mu);
    if (serverID.empty() || serverID == "auto") serverID = choiceFor(*game).server;
    wasConnected = connected;
  }
  const Server* server = serverByID(serverID);
  if (!server) return falha("servidor desconhecido");
  if (!ambiente.admin()) return falha("abra o Rivanto como administrador para ligar o túnel");
  if (ambiente.wireguard().empty()) {
    garantirWireGuard();
    return falha(
        "o Rivanto está instalando o WireGuard (uns 20 segundos). Tente de novo daqui a pouco");
  }
  auto conf = loadServerConf(confID(*server));
  if (!conf) return falha("importe a chave de acesso do servidor " + server->Name + " primeiro");

  {
    // The baseline, the probe and the page describe the game being connected, never another.
    std::lock_guard lock(mu);
    if (game->ID != selectedGame) {
      if (auto selected = selectGameLocked(*game); !selected) return selected;
    }
    tunnelBusy = true;
  }
  Stats snapshot = gameProbe->stats();
  std::vector<std::string> routeSet = routesFor(*game);
  if (auto up = ambiente.tunnelUp(conf->render(routeSet)); !up) {
    std::lock_guard lock(mu);
    tunnelBusy = false;
    // Usually the old tunnel went before the bring-up failed; when it would not go, it still
    // runs and the connection it carries is still shown.
    connected = connected && ambiente.tunnelRunning();
    return up;
  }
  {
    std::lock_guard lock(mu);
    tunnelBusy = false;
    connected = true;
    connectedGame = game->ID;
    connectedServer = server->ID;
    connectedAt = ambiente.clock();
    activeRoutes = routeSet;
    suggest.clear();
    suggestHits = 0;
    transfer = {};
    if (!wasConnected || !baseline) baseline = snapshot;
  }
  gameProbe->reset(pingTargetOf(*game));
  sampleTransferHeld();
  logf("conectado: %s via %s (direto antes: %.0f ms, troca=%s)", game->ID.c_str(),
       server->ID.c_str(), snapshot.Avg, wasConnected ? "true" : "false");
  return {};
}

Result<> App::disconnect(bool blockAuto) {
  std::lock_guard operation(tunnelOpMu);
  {
    std::lock_guard lock(mu);
    tunnelBusy = true;
  }
  Result<> down = ambiente.tunnelDown();
  {
    std::lock_guard lock(mu);
    tunnelBusy = false;
    if (down) {
      connected = false;
      suggest.clear();
      transfer = {};
      if (blockAuto && gameRunning) autoBlocked = true;
    }
  }
  if (!down) {
    logf("%s", down.error().mensagem.c_str());
    return down;
  }
  gameProbe->restart();
  logf("desconectado");
  return {};
}

Result<> App::closeTunnel() {
  std::lock_guard operation(tunnelOpMu);
  closing_ = true;
  {
    std::lock_guard lock(mu);
    tunnelBusy = true;
  }
  Result<> down = ambiente.tunnelDown();
  std::lock_guard lock(mu);
  tunnelBusy = false;
  if (down) connected = false;
  return down;
}

void App::sampleTransfer() {
  // A connection change under way is not waited for: the next sample comes a second later, and
  // a sample never runs the tool beside a take-down.
  std::unique_lock operation(tunnelOpMu, std::try_to_lock);
  if (operation.owns_lock()) sampleTransferHeld();
}

void App::sampleTransferHeld() {
  {
    std::lock_guard lock(mu);
    if (!connected) return;
  }
  Transfer counters = ambiente.tunnelTransfer();
  std::lock_guard lock(mu);
  if (connected) transfer = counters;
}

void App::checkConnected() {
  std::lock_guard lock(mu);
  if (!connected || ambiente.clock() - connectedAt < std::chrono::seconds(45)) return;
  Game* game = gameByID(connectedGame);
  const Server* server = serverByID(connectedServer);
  if (!game || !server) return;

  Stats gameStats = gameProbe->stats();
  Stats relayStats = serverProbes.at(server->ID)->stats();
  if (gameStats.Count > 29 && gameStats.Avg > 0 && relayStats.Avg > 0) {
    double leg = gameStats.Avg - relayStats.Avg;
    if (leg >= 0 && leg < 400) {
      auto& perGame = settings.Calib[server->ID];
      auto stored = perGame.find(game->ID);
      if (stored == perGame.end() || std::fabs(stored->second - leg) >= 1) {
        perGame[game->ID] = std::round(leg * 10) / 10; // half away from zero
        saveSettings(settings);
      }
    }
  }

  std::vector<Option> list = options(*game);
  double current = 0;
  for (const Option& option : list)
    if (option.Current) current = option.EstimateMs;
  suggest.clear();
  bool found = false;
  for (const Option& option : list) {
    if (option.Ready && !option.Current && option.EstimateMs > 0 &&
        option.EstimateMs < current - 10) {
      if (++suggestHits > 2) suggest = option.Server;
      found = true;
      break;
    }
  }
  if (!found) suggestHits = 0;
}

void App::recalcularRotas() {
  {
    std::lock_guard lock(mu);
    settings.Calib.clear();
    saveSettings(settings);
    std::vector<Probe*> done;
    for (const Server& server : servers()) {
      Probe* probe = serverProbes.at(server.ID).get();
      if (std::find(done.begin(), done.end(), probe) != done.end()) continue;
      done.push_back(probe);
      probe->reset(server.Host);
    }
  }
  loadLiveRoutes(false);
  logf("rotas recalculadas");
}

} // namespace rivanto
