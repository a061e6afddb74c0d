// The state document the interface polls every second.
#include <algorithm>

#include "catalog/catalog.h"
#include "core/app.h"
#include "discovery/learn.h"
#include "sysmon/sysinfo.h"
#include "update/atualizacao.h"

namespace rivanto {

std::vector<LiveFlow> sortFlows(std::vector<LiveFlow> flows) {
  auto key = [](const LiveFlow& f) { return f.flow.IP + std::to_string(f.flow.Port); };
  std::stable_sort(flows.begin(), flows.end(), [&](const LiveFlow& a, const LiveFlow& b) {
    if (a.Rate != b.Rate) return a.Rate > b.Rate;
    if (a.First != b.First) return a.First < b.First;
    return key(a) < key(b);
  });
  return flows;
}

std::vector<LiveFlow> App::sortedFlows() const {
  std::vector<LiveFlow> list;
  list.reserve(flows.size());
  for (const auto& [key, flow] : flows)
    list.push_back(*flow);
  return sortFlows(std::move(list));
}

static Json serverToJson(const Server& server, const Stats& stats) {
  Json j = Json::object();
  j["id"] = server.ID;
  j["name"] = server.Name;
  j["host"] = server.Host;
  j["country"] = server.Country;
  j["hops"] = server.Hops;
  j["imported"] = loadServerConf(confID(server)).has_value();
  j["stats"] = statsToJson(stats);
  Json relay = Json::object();
  for (const auto& [game, ms] : server.RelayToGameMs)
    relay[game] = jsonNumber(ms);
  j["relayToGameMs"] = relay;
  return j;
}

static long long wholeSeconds(std::chrono::system_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

Json App::state() {
  std::lock_guard lock(mu);
  auto now = ambiente.clock();
  lastSeen = now;

  Game* shown = gameByID(selectedGame);
  if (!shown) shown = &games().front();

  Stats gameStats = gameProbe->stats();
  Json serverList = Json::array();
  for (const Server& server : servers())
    serverList.push_back(serverToJson(server, serverProbes.at(server.ID)->stats()));

  Json gameList = Json::array();
  {
    std::lock_guard catalog(catalogMu);
    for (const Game& game : games())
      gameList.push_back(gameToJson(game));
  }

  bool effective = connected;
  // While a bring-up or take-down is under way the tunnel may be missing for a moment on purpose.
  if (connected && !tunnelBusy) {
    effective = ambiente.tunnelRunning();
    if (!effective) {
      lastErr = "o túnel caiu";
      connected = false;
    }
  }
  if (effective) {
    if (Game* game = gameByID(connectedGame)) shown = game;
  }

  RelayChoice choice = choiceFor(*shown);
  Json optionsJson = optionsToJson(options(*shown));

  Json flowList = Json::array();
  for (const LiveFlow& f : sortedFlows()) {
    std::string place;
    for (const Place& p : shown->Places) {
      if (covered(f.flow.IP, {p.CIDR})) {
        place = p.Where;
        break;
      }
    }
    Json j = Json::object();
    j["ip"] = f.flow.IP;
    j["port"] = f.flow.Port;
    j["proc"] = f.Proc;
    j["rate"] = jsonNumber(f.Rate);
    j["rateKnown"] = f.RateAt != std::chrono::system_clock::time_point{};
    j["place"] = place;
    j["tunnel"] = effective && covered(f.flow.IP, activeRoutes);
    j["since"] = wholeSeconds(now - f.First);
    flowList.push_back(j);
  }

  std::map<std::string, Json> doc;
  doc["version"] = appVersion;
  doc["admin"] = ambiente.admin();
  doc["wireguard"] = !ambiente.wireguard().empty();
  doc["wgInstalacao"] = toJson(wg);
  doc["games"] = gameList;
  doc["servers"] = serverList;
  doc["selectedGame"] = selectedGame;
  doc["game"] = statsToJson(gameStats);
  doc["minutes"] = samplesToJson(gameProbe->minuteHistory());
  doc["connected"] = effective;
  doc["connectedGame"] = connectedGame;
  doc["connectedServer"] = connectedServer;
  doc["baseline"] = baseline ? statsToJson(*baseline) : Json(nullptr);
  doc["error"] = lastErr;
  doc["options"] = optionsJson;
  doc["choice"] = choice.server;
  doc["auto"] = choice.automatic;
  doc["suggest"] = suggest;
  doc["direct"] = Json{{"ms", jsonNumber(directMs(*shown))}};
  doc["sys"] = toJson(sys);
  doc["autoConnect"] = settings.AutoConnect;
  doc["gameRunning"] = gameRunning;
  doc["location"] = location ? toJson(*location) : Json(nullptr);
  doc["learnError"] = learnErr;
  doc["registro"] = toJson(registro);
  doc["atualizacao"] = toJson(estadoAtualizacao());
  doc["flows"] = flowList;
  if (effective) {
    Json pending = Json::array();
    for (const std::string& block : routesFor(*shown))
      if (std::find(activeRoutes.begin(), activeRoutes.end(), block) == activeRoutes.end())
        pending.push_back(block);
    doc["pending"] = pending.empty() ? Json(nullptr) : pending;
    doc["connectedFor"] = wholeSeconds(now - connectedAt);
    doc["rxBytes"] = transfer.rx;
    doc["txBytes"] = transfer.tx;
  }
  return sortedObject(doc);
}

} // namespace rivanto
