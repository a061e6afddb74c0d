/*
 * Fetches the relay configuration for one app ID, picks the point of presence named after the
 * "valve-sdr:" prefix of the game's Dynamic field, and merges each relay's /24 into the game's
 * Routes. catalogMu is held only while Dynamic is read and while Routes and PingTarget are
 * written; the request and the parsing run without it.
 */
#include "discovery/valve.h"

#include <mutex>
#include <set>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"

namespace rivanto {

void loadValveRoutes(Game& game, HttpTransport& transport, const std::string& steamApi) {
  constexpr std::string_view prefix = "valve-sdr:";
  std::string code;
  {
    std::lock_guard lock(catalogMu);
    if (!game.Dynamic.starts_with(prefix)) return;
    // For example, a Dynamic of "valve-sdr:abc" gives the code "abc".
    code = game.Dynamic.substr(prefix.size());
  }
  OutgoingRequest request;
  request.url = joinUrl(steamApi, "/ISteamApps/GetSDRConfig/v1/?appid=730");
  request.timeout = std::chrono::seconds(8);
  // Valve's whole relay list runs to some tens of kilobytes.
  request.bodyLimit = 4u << 20;
  auto reply = transport.roundTrip(request);
  if (!reply) {
    logf("SDR: %s (usando rotas padrão)", reply.error().mensagem.c_str());
    return;
  }
  Json answer;
  try {
    if (reply->overLimit) throw std::runtime_error("resposta grande demais");
    answer = Json::parse(reply->body);
  } catch (const std::exception& e) {
    logf("SDR: %s", e.what());
    return;
  }
  std::vector<std::string> relays;
  if (answer.is_object() && answer.contains("pops") && answer["pops"].is_object() &&
      answer["pops"].contains(code)) {
    const Json& pop = answer["pops"][code];
    if (pop.is_object() && pop.contains("relays") && pop["relays"].is_array())
      for (const Json& relay : pop["relays"]) {
        std::string ipv4;
        readMember(relay, "ipv4", ipv4);
        relays.push_back(ipv4);
      }
  }
  if (relays.empty()) return;

  std::lock_guard lock(catalogMu);
  // Seeding with the existing routes means a range already in the catalogue, or shared by several
  // relays, is appended only once.
  std::set<std::string> known(game.Routes.begin(), game.Routes.end());
  for (const std::string& ipv4 : relays) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = ipv4.find('.', start)) != std::string::npos; start = dot + 1)
      parts.push_back(ipv4.substr(start, dot - start));
    parts.push_back(ipv4.substr(start));
    if (parts.size() != 4) continue;
    std::string range = parts[0] + "." + parts[1] + "." + parts[2] + ".0/24";
    if (known.insert(range).second) game.Routes.push_back(range);
  }
  game.PingTarget = relays.front();
  logf("SDR %s: %d rotas", code.c_str(), static_cast<int>(game.Routes.size()));
}

} // namespace rivanto
