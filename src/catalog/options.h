// The relay servers a game could use, ranked by the latency the game would have through each,
// and the choice of relay for a connection.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "catalog/catalog.h"
#include "catalog/stats.h"

namespace rivanto {

struct Option {
  std::string Server;
  std::string Name;
  std::string Country;
  std::vector<std::string> Hops;
  double PingMs = 0;     // average PC-to-relay latency; 0 when unknown
  double RelayMs = 0;    // relay-to-game latency, measured or built in
  double EstimateMs = 0; // PingMs + RelayMs; 0 when PingMs is unknown
  bool Measured = false;
  bool Ready = false; // the relay's configuration is stored and parses
  bool Best = false;
  bool Current = false;
};

Json optionToJson(const Option& option);
// The ranked list; null when the game has no option.
Json optionsToJson(const std::vector<Option>& list);

// What the ranking reads from the application. The caller builds it while holding the
// application's lock and keeps holding it during the calls below.
struct RouteInputs {
  // Measured relay-to-game latency: server id -> game id -> ms (the settings' calibration).
  const std::map<std::string, std::map<std::string, double>>* calib = nullptr;
  // The user's choice per game id: a server id, "auto" or empty.
  const std::map<std::string, std::string>* choice = nullptr;
  // The probe of a server's host, or null.
  std::function<const Probe*(const Server&)> serverProbe;
  // Whether the configuration stored under this confID loads and parses.
  std::function<bool(const std::string& confID)> ready;
  const Probe* gameProbe = nullptr;
  bool connected = false;
  std::string connectedGame;
  std::string connectedServer;
  const Stats* baseline = nullptr; // direct statistics taken before the first connection
};

std::vector<Option> options(const Game& game, const RouteInputs& in);

struct RelayChoice {
  std::string server;
  bool automatic = true;
};

// The user's explicit server when there is one, else the best ready estimate, else the default.
RelayChoice choiceFor(const Game& game, const RouteInputs& in);
// The same from options(game, in) already ranked, so a caller that shows them ranks only once.
RelayChoice choiceFor(const Game& game, const RouteInputs& in, const std::vector<Option>& ranked);

// The game's latency without the tunnel, in ms; 0 when unknown.
double directMs(const Game& game, const RouteInputs& in);

} // namespace rivanto
