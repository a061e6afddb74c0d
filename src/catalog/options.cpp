/*
 * Ranks the relay servers for one game and picks the one to use. options builds one Option per
 * server that has a relay-to-game figure, calibrated or built in. It adds the measured ping to
 * that server to get an estimate, sorts by it and marks the best ready server. choiceFor applies
 * the user's explicit pick first and falls back to that ranking, then to the game's own Server.
 * directMs gives the game's direct ping, or 0 when no trustworthy figure exists.
 */
#include "catalog/options.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace rivanto {

namespace {

// A figure needs this many samples of the current target before it counts.
constexpr int minSamples = 5;

double sortKey(const Option& o) {
  // A zero estimate means no ping yet, and sorts after every known one.
  return o.EstimateMs > 0 ? o.EstimateMs : std::numeric_limits<double>::infinity();
}

// The lowest known estimate among the ready options (catalogue order on a tie), or nothing.
const Option* bestReady(const std::vector<Option>& ranked) {
  // The list is already sorted by estimate, so the first ready option with a figure is also the
  // lowest.
  for (const Option& o : ranked)
    if (o.Ready && o.EstimateMs > 0) return &o;
  return nullptr;
}

} // namespace

Json optionToJson(const Option& o) {
  Json j = Json::object();
  j["server"] = o.Server;
  j["name"] = o.Name;
  j["country"] = o.Country;
  j["hops"] = o.Hops;
  j["pingMs"] = jsonNumber(o.PingMs);
  j["relayMs"] = jsonNumber(o.RelayMs);
  j["estimateMs"] = jsonNumber(o.EstimateMs);
  j["measured"] = o.Measured;
  j["ready"] = o.Ready;
  j["best"] = o.Best;
  j["current"] = o.Current;
  return j;
}

Json optionsToJson(const std::vector<Option>& list) {
  if (list.empty()) return nullptr;
  Json array = Json::array();
  for (const Option& o : list)
    array.push_back(optionToJson(o));
  return array;
}

std::vector<Option> options(const Game& game, const RouteInputs& in) {
  std::vector<Option> list;
  for (const Server& server : servers()) {
    Option o;
    bool found = false;
    // A calibration figure for this server and game takes precedence over the built-in one and
    // marks the option as measured.
    if (in.calib) {
      auto perServer = in.calib->find(server.ID);
      if (perServer != in.calib->end()) {
        auto measured = perServer->second.find(game.ID);
        if (measured != perServer->second.end()) {
          o.RelayMs = measured->second;
          o.Measured = found = true;
        }
      }
    }
    if (!found) {
      auto builtIn = server.RelayToGameMs.find(game.ID);
      // A server with neither figure is left out of the list entirely.
      if (builtIn == server.RelayToGameMs.end()) continue;
      o.RelayMs = builtIn->second;
    }
    o.Server = server.ID;
    o.Name = server.Name;
    o.Country = server.Country;
    o.Hops = server.Hops;
    const Probe* probe = in.serverProbe ? in.serverProbe(server) : nullptr;
    o.PingMs = probe ? probe->figures().Avg : 0;
    o.Ready = in.ready && in.ready(confID(server));
    o.Current = in.connected && in.connectedServer == server.ID;
    // The estimate is the ping plus the relay figure, for example 20 + 2.0 = 22, or 0 while the
    // ping is unknown.
    o.EstimateMs = o.PingMs > 0 ? o.PingMs + o.RelayMs : 0;
    list.push_back(std::move(o));
  }

  // The stable sort keeps catalogue order among equal estimates, including all the unknown ones.
  std::stable_sort(list.begin(), list.end(),
                   [](const Option& a, const Option& b) { return sortKey(a) < sortKey(b); });

  std::string best = game.Server;
  // A Fixed game always keeps its own Server as best, even when another ready option is faster.
  if (!game.Fixed)
    if (const Option* pick = bestReady(list)) best = pick->Server;
  for (Option& o : list)
    o.Best = o.Server == best;
  return list;
}

RelayChoice choiceFor(const Game& game, const RouteInputs& in) {
  return choiceFor(game, in, options(game, in));
}

RelayChoice choiceFor(const Game& game, const RouteInputs& in, const std::vector<Option>& ranked) {
  if (in.choice) {
    auto explicitChoice = in.choice->find(game.ID);
    if (explicitChoice != in.choice->end()) {
      const std::string& id = explicitChoice->second;
      // An empty id, "auto" or an id missing from the catalogue falls through to the automatic
      // choice. The second field is false only for this explicit pick.
      if (!id.empty() && id != "auto" && serverByID(id)) return {id, false};
    }
  }
  if (!game.Fixed)
    if (const Option* pick = bestReady(ranked)) return {pick->Server, true};
  return {game.Server, true};
}

double directMs(const Game& game, const RouteInputs& in) {
  if (in.connected) {
    // The game probe now measures through the tunnel; the figure from before stands in.
    if (in.connectedGame == game.ID && in.baseline && in.baseline->Count >= minSamples)
      return in.baseline->Avg;
    return 0;
  }
  if (!in.gameProbe) return 0;
  auto [target, stats] = in.gameProbe->targetStats();
  std::string pingTarget;
  {
    std::lock_guard lock(catalogMu);
    // PingTarget is copied under the lock, because the live relay lists can change it while this
    // runs.
    pingTarget = game.PingTarget;
  }
  // The probe's figures count only while it is still aiming at the game's current target, so
  // samples of an old target are never reported.
  if (target == pingTarget && stats.Count >= minSamples && stats.Avg > 0) return stats.Avg;
  return 0;
}

} // namespace rivanto
