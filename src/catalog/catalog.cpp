/*
 * Holds the built-in games and relay servers as two lists built once on first use, plus lookups by
 * id and the JSON shape of a game. games() hands out a mutable list, so other code can update a
 * game's Routes and PingTarget under catalogMu, while servers() is read-only. A game's Server
 * names its fallback entry in servers(). confID lets two server entries share one stored WireGuard
 * configuration.
 */
#include "catalog/catalog.h"

#include "build_settings.h"

namespace rivanto {

std::mutex catalogMu;

std::vector<Game>& games() {
  // The lambda runs once, on the first call. Function-local static initialization is thread-safe,
  // so concurrent first calls still build a single list.
  static std::vector<Game> list = [] {
    std::vector<Game> g(3);
    g[0].ID = "albion-americas";
    g[0].Name = "Albion Online";
    g[0].Short = "AO";
    g[0].Steam = "761890";
    g[0].Region = "Américas";
    g[0].PingTarget = "5.188.123.65";
    g[0].Routes = {"5.188.125.0/24", "5.188.123.0/24", "85.234.70.0/24"};
    g[0].Note =
        "O servidor do Albion fica na Virgínia (EUA). Ligue o Rivanto antes de abrir o jogo.";
    // Names an entry of servers() by id, used as this game's fallback relay.
    g[0].Server = "sp2";
    g[0].Process = {"albion-online.exe", "albion-online_be.exe"};
    g[0].LearnPorts = {5055, 5056, 4535};
    g[0].LearnKey = "albion-americas";
    g[0].Places = {{"5.188.125.0/24", "Manassas, Virgínia (EUA)"},
                   {"5.188.123.0/24", "Ashburn, Virgínia (EUA)"},
                   {"85.234.70.0/24", "Manassas, Virgínia (EUA)"}};

    g[1].ID = "cs2-br";
    g[1].Name = "Counter-Strike 2";
    g[1].Short = "CS";
    g[1].Steam = "730";
    g[1].Region = "Brasil (São Paulo)";
    g[1].PingTarget = "155.133.227.35";
    g[1].Routes = {"155.133.227.0/24"};
    g[1].Note = "As rotas dos relays da Valve em São Paulo são atualizadas na hora.";
    g[1].Server = "sp2-br";
    g[1].Process = {"cs2.exe"};
    // Only this game sets Dynamic, and only the first sets LearnPorts and LearnKey; the others
    // leave them empty.
    g[1].Dynamic = "valve-sdr:gru";
    g[1].Places = {{"155.133.227.0/24", "São Paulo (Valve)"}};

    g[2].ID = "valorant-br";
    g[2].Name = "Valorant";
    g[2].Short = "VL";
    g[2].Accent = "#FF4655";
    g[2].Cover = "capas/valorant.jpg";
    g[2].Hero = "capas/valorant-hero.jpg";
    g[2].Region = "Brasil (São Paulo)";
    g[2].PingTarget = "45.7.36.1";
    g[2].Routes = {"45.7.36.0/22", "104.160.152.0/24"};
    g[2].Note = "Beta: faixas da Riot no Brasil, ainda confirmando com o jogo aberto.";
    g[2].Server = "sp2-br";
    g[2].Process = {"valorant-win64-shipping.exe"};
    g[2].Places = {{"45.7.36.0/22", "São Paulo (Riot)"}};
    return g;
  }();
  return list;
}

const std::vector<Server>& servers() {
  // Each entry gives, in order, ID, Name, Host, Port, Country, Hops, RelayToGameMs (game id to
  // figure) and KeyFrom. A game missing from RelayToGameMs gets no option on that server unless a
  // calibration supplies one.
  static const std::vector<Server> list = {
      {"sp",
       "São Paulo 01",
       build::relayA,
       24820,
       "BR",
       {"São Paulo"},
       {{"albion-americas", 128}, {"cs2-br", 1.0}, {"valorant-br", 2.0}},
       ""},
      {"sp2-br",
       "São Paulo 02",
       build::relayB,
       24820,
       "BR",
       {"São Paulo"},
       {{"cs2-br", 1.3}, {"valorant-br", 2.0}},
       "sp2"},
      {"sp2",
       "Washington 50 (via São Paulo)",
       build::relayB,
       24820,
       "US",
       {"São Paulo", "Washington"},
       {{"albion-americas", 114}},
       ""},
      {"wdc",
       "Washington 01",
       build::relayC,
       24820,
       "US",
       {"Washington"},
       {{"albion-americas", 2.2}, {"cs2-br", 125}, {"valorant-br", 125}},
       ""},
  };
  return list;
}

Game* gameByID(const std::string& id) {
  // This is a linear search in catalogue order. The returned pointer points into the static list
  // and stays valid as long as that list is not resized.
  for (Game& game : games())
    if (game.ID == id) return &game;
  return nullptr;
}

const Server* serverByID(const std::string& id) {
  for (const Server& server : servers())
    if (server.ID == id) return &server;
  return nullptr;
}

const std::string& confID(const Server& server) {
  // For "sp2-br" this gives "sp2"; for any entry with an empty KeyFrom it gives the entry's own
  // ID.
  return server.KeyFrom.empty() ? server.ID : server.KeyFrom;
}

Json gameToJson(const Game& game) {
  Json j = Json::object();
  j["id"] = game.ID;
  j["name"] = game.Name;
  j["short"] = game.Short;
  // Optional strings are left out when empty rather than sent as "".
  if (!game.Steam.empty()) j["steam"] = game.Steam;
  if (!game.Accent.empty()) j["accent"] = game.Accent;
  if (!game.Cover.empty()) j["cover"] = game.Cover;
  if (!game.Hero.empty()) j["hero"] = game.Hero;
  j["region"] = game.Region;
  j["pingTarget"] = game.PingTarget;
  j["routes"] = game.Routes;
  if (!game.Note.empty()) j["note"] = game.Note;
  j["server"] = game.Server;
  // "fixed" appears only when true. Dynamic, LearnKey and Places are not sent at all.
  if (game.Fixed) j["fixed"] = true;
  j["process"] = game.Process;
  // An empty port list is sent as null rather than as [].
  j["learnPorts"] = game.LearnPorts.empty() ? Json(nullptr) : Json(game.LearnPorts);
  return j;
}

} // namespace rivanto
