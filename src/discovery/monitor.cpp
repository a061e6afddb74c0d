// The live flow table of the watched game, fed by the packet capture and by the game's connected
// sockets, and the learning of server ranges the game's route set does not cover yet.
#include <algorithm>

#include "base/log.h"
#include "core/app.h"
#include "discovery/learn.h"

namespace rivanto {

namespace {

// The capture length also divides the captured bytes in updateFlows to give each rate.
constexpr auto captureLength = std::chrono::seconds(5);
// A row whose Last is more than this long ago is removed.
constexpr auto flowLifetime = std::chrono::seconds(30);

// The key leaves out the local port, so one server reached from two local ports shares a single
// row.
std::string flowKey(const Flow& flow) {
  return flow.IP + ":" + std::to_string(flow.Port);
}

// Spaces go only between items: {"a", "b"} gives "[a b]".
std::string bracketed(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items)
    out += (out.size() > 1 ? " " : "") + item;
  return out + "]";
}

} // namespace

// Stores the /24 blocks of flow addresses that the game's routes do not yet cover. The log line
// lists every address seen, not only the new ones.
void learnFrom(const Game& game, const std::vector<Flow>& flows) {
  if (game.LearnKey.empty()) return;
  std::vector<std::string> addresses;
  for (const Flow& flow : flows)
    addresses.push_back(flow.IP);
  std::vector<std::string> missing = uncovered(addresses, routesFor(game));
  if (missing.empty()) return;
  if (auto added = addLearned(game.LearnKey, missing); !added) {
    logf("salvar rotas: %s", added.error().mensagem.c_str());
    return;
  }
  logf("servidores novos de %s: %s (IPs %s)", game.ID.c_str(), bracketed(missing).c_str(),
       bracketed(addresses).c_str());
}

// The caller must hold mu.
void App::expireFlowsLocked(std::chrono::system_clock::time_point now) {
  std::erase_if(flows, [&](const auto& entry) { return now - entry.second->Last > flowLifetime; });
}

// window is the capture length. Every row gets a fresh Rate, and rows absent from this capture
// fall to zero.
void App::updateFlows(const std::vector<Flow>& captured, std::chrono::duration<double> window) {
  // Both lookups run outside mu: they read the whole system.
  std::map<int, std::uint32_t> owners = ambiente.donosUdp();
  Processos procs = ambiente.processos();
  auto now = ambiente.clock();

  std::lock_guard lock(mu);
  for (const Flow& flow : captured) {
    auto& row = flows[flowKey(flow)];
    if (!row) {
      row = std::make_shared<LiveFlow>();
      row->First = now;
    }
    row->flow = flow;
    // For example, 5000 bytes over a 5-second window gives a Rate of 1000 bytes per second.
    row->Rate = static_cast<double>(flow.Bytes) / window.count();
    row->Last = now;
    row->RateAt = now;
    // Local port to pid to name. When no owner is found, gameExe is used only if the row has no
    // name yet, so an earlier name is kept.
    auto owner = owners.find(flow.Local);
    auto name = owner == owners.end() ? procs.porPid.end() : procs.porPid.find(owner->second);
    if (name != procs.porPid.end())
      row->Proc = name->second;
    else if (row->Proc.empty())
      row->Proc = gameExe;
  }
  for (auto& [key, row] : flows)
    if (row->RateAt != now) row->Rate = 0;
  expireFlowsLocked(now);
}

// Socket-table flows carry no byte counts. flow is set only on a new row, and Rate is left as the
// capture last set it.
void App::seeFlows(const Game& game, const std::vector<Flow>& seen) {
  auto now = ambiente.clock();
  {
    std::lock_guard lock(mu);
    for (const Flow& flow : seen) {
      auto& row = flows[flowKey(flow)];
      if (!row) {
        row = std::make_shared<LiveFlow>();
        row->flow = flow;
        row->First = now;
      }
      row->Last = now;
      if (row->Proc.empty()) row->Proc = gameExe;
    }
    expireFlowsLocked(now);
  }
  learnFrom(game, seen);
}

std::chrono::seconds App::monitorRound() {
  std::optional<Game> game;
  bool watching = false;
  {
    std::lock_guard lock(mu);
    // If the game was seen within 5 seconds, capture every 5 seconds; otherwise wait 60 seconds.
    watching = ambiente.clock() - lastSeen < std::chrono::seconds(5);
    std::lock_guard catalog(catalogMu);
    if (Game* found = gameByID(connected ? connectedGame : selectedGame)) game = *found;
  }
  auto next = watching ? std::chrono::seconds(5) : std::chrono::seconds(60);
  // Without a game, learn ports, a capture function or admin rights, no capture is made, but the
  // wait is still chosen.
  if (!game || game->LearnPorts.empty() || !ambiente.capturar || !ambiente.admin()) return next;

  auto captured = ambiente.capturar(game->LearnPorts, captureLength);
  if (!captured) {
    std::lock_guard lock(mu);
    // The error is logged only when its text changes, so the same failure repeating each round is
    // logged once.
    if (captured.error().mensagem != learnErr)
      logf("captura do jogo: %s", captured.error().mensagem.c_str());
    learnErr = captured.error().mensagem;
    return next;
  }
  {
    std::lock_guard lock(mu);
    learnErr.clear();
  }
  // Rates use the requested capture length, not the time the capture actually took.
  updateFlows(*captured, captureLength);
  learnFrom(*game, *captured);
  return next;
}

void App::monitorLoop() {
  auto wait = std::chrono::seconds(5);
  // The first round comes after 5 seconds, and each round then picks the next wait.
  while (!stop.esperarPor(wait))
    wait = monitorRound();
}

} // namespace rivanto
