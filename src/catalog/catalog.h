// The built-in games and relay servers. Only a game's Routes and PingTarget change at run time
// (from the live relay lists), and only under catalogMu.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"

namespace rivanto {

struct Place {
  std::string CIDR;
  std::string Where;
};

struct Game {
  std::string ID;
  std::string Name;
  std::string Short;
  std::string Steam;
  std::string Accent;
  std::string Cover;
  std::string Hero;
  std::string Region;
  std::string PingTarget;          // guarded by catalogMu
  std::vector<std::string> Routes; // guarded by catalogMu
  std::string Note;
  std::string Server;
  bool Fixed = false;
  std::vector<std::string> Process;
  std::string Dynamic;
  std::vector<int> LearnPorts;
  std::string LearnKey;
  std::vector<Place> Places;
};

struct Server {
  std::string ID;
  std::string Name;
  std::string Host;
  int Port = 0;
  std::string Country;
  std::vector<std::string> Hops;
  std::map<std::string, double> RelayToGameMs;
  std::string KeyFrom;
};

extern std::mutex catalogMu;

std::vector<Game>& games();
const std::vector<Server>& servers();

// The first record with exactly this id, or null.
Game* gameByID(const std::string& id);
const Server* serverByID(const std::string& id);

// The name under which a server's WireGuard configuration is stored.
const std::string& confID(const Server& server);

// The game as the interface sees it; the caller holds catalogMu.
Json gameToJson(const Game& game);

} // namespace rivanto
