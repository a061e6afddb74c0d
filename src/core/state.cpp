// The state document the interface polls every second. It is written as text directly: the
// probes' samples were formatted when they were recorded, and nothing is copied into a tree
// first. No file is read while mu is held.
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <type_traits>

#include "base/ipaddr.h"
#include "catalog/catalog.h"
#include "core/app.h"
#include "discovery/learn.h"
#include "sysmon/sysinfo.h"
#include "update/atualizacao.h"

namespace rivanto {

namespace {

// How long a look for WireGuard's tool stands before the next poll looks again.
constexpr auto wireguardRecheck = std::chrono::seconds(3);

// A member's value already encoded.
struct Encoded {
  std::string text;
};

// The document's members, each encoded when assigned and written in ascending key order, the
// order the interface has always received.
class Members {
public:
  class Slot {
  public:
    explicit Slot(std::string& text) : text_(text) {}
    Slot& operator=(Encoded value) {
      text_ = std::move(value.text);
      return *this;
    }
    // Flags, numbers and text are written directly; anything else goes through a Json value.
    template <class T>
    Slot& operator=(const T& value) {
      JsonWriter out;
      if constexpr (std::is_same_v<T, Json>)
        out.value(value);
      else if constexpr (std::is_same_v<T, bool>)
        out.value(value);
      else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        out.value(static_cast<std::int64_t>(value));
      else if constexpr (std::is_integral_v<T>)
        out.value(Json(value));
      else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        out.value(std::string_view(value));
      else
        out.value(Json(value));
      text_ = out.take();
      return *this;
    }

  private:
    std::string& text_;
  };

  Slot operator[](const std::string& key) { return Slot(members_[key]); }

  // encodeApiJson's text of the object.
  std::string reply() {
    std::size_t size = 3;
    for (const auto& [key, text] : members_)
      size += key.size() + text.size() + 4;
    JsonWriter out(size);
    out.beginObject();
    for (auto& [key, text] : members_)
      out.key(key).raw(text);
    out.endObject();
    std::string text = out.take();
    text += '\n'; // room was reserved for it
    return text;
  }

private:
  std::map<std::string, std::string> members_;
};

void writeStrings(JsonWriter& out, const std::vector<std::string>& list) {
  out.beginArray();
  for (const std::string& item : list)
    out.value(item);
  out.endArray();
}

void writeServer(JsonWriter& out, const Server& server, bool imported, const std::string& stats) {
  out.beginObject();
  out.member("id", server.ID);
  out.member("name", server.Name);
  out.member("host", server.Host);
  out.member("country", server.Country);
  writeStrings(out.key("hops"), server.Hops);
  out.member("imported", imported);
  out.key("stats").raw(stats);
  out.key("relayToGameMs").beginObject();
  for (const auto& [game, ms] : server.RelayToGameMs)
    out.key(game).number(ms);
  out.endObject();
  out.endObject();
}

// Whether the address followed by the port's digits, as one text, sorts before the other's;
// compared in place, since flows found together tie on everything else.
bool addressThenPortBefore(const LiveFlow& a, const LiveFlow& b) {
  char digitsA[16], digitsB[16];
  std::string_view portA(digitsA, std::to_chars(digitsA, digitsA + 16, a.flow.Port).ptr);
  std::string_view portB(digitsB, std::to_chars(digitsB, digitsB + 16, b.flow.Port).ptr);
  auto at = [](const std::string& ip, std::string_view port, std::size_t i) {
    return static_cast<unsigned char>(i < ip.size() ? ip[i] : port[i - ip.size()]);
  };
  std::size_t lengthA = a.flow.IP.size() + portA.size(), lengthB = b.flow.IP.size() + portB.size();
  for (std::size_t i = 0; i < std::min(lengthA, lengthB); ++i) {
    unsigned char x = at(a.flow.IP, portA, i), y = at(b.flow.IP, portB, i);
    if (x != y) return x < y;
  }
  return lengthA < lengthB;
}

long long wholeSeconds(std::chrono::system_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

} // namespace

std::vector<const LiveFlow*> sortFlows(std::vector<const LiveFlow*> flows) {
  std::stable_sort(flows.begin(), flows.end(), [](const LiveFlow* a, const LiveFlow* b) {
    if (a->Rate != b->Rate) return a->Rate > b->Rate;
    if (a->First != b->First) return a->First < b->First;
    return addressThenPortBefore(*a, *b);
  });
  return flows;
}

std::vector<const LiveFlow*> App::sortedFlows() const {
  std::vector<const LiveFlow*> list;
  list.reserve(flows.size());
  for (const auto& [key, flow] : flows)
    list.push_back(flow.get());
  return sortFlows(std::move(list));
}

bool App::wireguardInstalled() {
  auto now = ambiente.clock();
  std::lock_guard lock(wireguardMu_);
  if (!wireguardCheckedAt_ || now < *wireguardCheckedAt_ ||
      now - *wireguardCheckedAt_ >= wireguardRecheck) {
    wireguardFound_ = !ambiente.wireguard().empty();
    wireguardCheckedAt_ = now;
  }
  return wireguardFound_;
}

const std::string& App::baselineText() {
  if (baselineEncoded_ != baseline) {
    baselineText_ = baseline ? htmlSafe(encodeJson(statsToJson(*baseline))) : "null";
    baselineEncoded_ = baseline;
  }
  return baselineText_;
}

Json App::state() {
  return decodeLenient(stateReply());
}

std::string App::stateReply() {
  // Both may touch the disk (a configuration's first reading, the PATH search), so they run
  // before mu is taken.
  std::vector<std::string> confIDs;
  for (const Server& server : servers())
    confIDs.push_back(confID(server));
  const std::set<std::string> imported = importedServerConfs(confIDs);
  const bool wireguard = wireguardInstalled();

  Members doc;
  const Game* pendingFor = nullptr; // the game whose learned ranges are read after mu
  std::vector<std::string> active;
  {
    std::lock_guard lock(mu);
    auto now = ambiente.clock();
    lastSeen = now;

    Game* shown = gameByID(selectedGame);
    if (!shown) shown = &games().front();

    {
      // Servers that share a host share a probe, which is written once.
      std::map<const Probe*, std::string> statsOf;
      JsonWriter serverList(servers().size() * 4096);
      serverList.beginArray();
      for (const Server& server : servers()) {
        const Probe* probe = serverProbes.at(server.ID).get();
        auto [it, fresh] = statsOf.try_emplace(probe);
        if (fresh) {
          JsonWriter stats(Probe::maxSamples * 64);
          probe->writeStats(stats);
          it->second = stats.take();
        }
        writeServer(serverList, server, imported.contains(confID(server)), it->second);
      }
      serverList.endArray();
      doc["servers"] = Encoded{serverList.take()};
    }

    {
      JsonWriter gameList;
      gameList.beginArray();
      std::lock_guard catalog(catalogMu);
      for (const Game& game : games())
        gameList.value(gameToJson(game));
      gameList.endArray();
      doc["games"] = Encoded{gameList.take()};
    }

    bool effective = connected;
    // While a bring-up or take-down is under way the tunnel may be missing for a moment on
    // purpose.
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

    RouteInputs inputs = routeInputs(&imported);
    std::vector<Option> ranked = rivanto::options(*shown, inputs);
    RelayChoice choice = rivanto::choiceFor(*shown, inputs, ranked);

    // The ranges are parsed once here rather than once per flow; an unreadable one holds no
    // address, as in covered().
    std::vector<std::pair<IpNet, std::string_view>> places;
    for (const Place& p : shown->Places)
      if (auto net = parseCidr(p.CIDR)) places.emplace_back(*net, p.Where);
    std::vector<IpNet> tunnelled;
    if (effective)
      for (const std::string& range : activeRoutes)
        if (auto net = parseCidr(range)) tunnelled.push_back(*net);

    JsonWriter flowList(flows.size() * 160);
    flowList.beginArray();
    for (const LiveFlow* f : sortedFlows()) {
      std::optional<IpAddr> ip = parseIp(f->flow.IP);
      std::string_view place;
      bool tunnel = false;
      if (ip) {
        auto holds = [&](const IpNet& net) { return net.contains(*ip); };
        auto at =
            std::find_if(places.begin(), places.end(), [&](auto& p) { return holds(p.first); });
        if (at != places.end()) place = at->second;
        tunnel = std::any_of(tunnelled.begin(), tunnelled.end(), holds);
      }
      flowList.beginObject();
      flowList.member("ip", f->flow.IP);
      flowList.member("port", f->flow.Port);
      flowList.member("proc", f->Proc);
      flowList.key("rate").number(f->Rate);
      flowList.member("rateKnown", f->RateAt != std::chrono::system_clock::time_point{});
      flowList.member("place", place);
      flowList.member("tunnel", tunnel);
      flowList.member("since", static_cast<std::int64_t>(wholeSeconds(now - f->First)));
      flowList.endObject();
    }
    flowList.endArray();

    JsonWriter gameStats(Probe::maxSamples * 64), minutes((Probe::maxMinutes + 1) * 64);
    gameProbe->writeStats(gameStats);
    gameProbe->writeMinutes(minutes);

    doc["version"] = appVersion();
    doc["admin"] = ambiente.admin();
    doc["wireguard"] = wireguard;
    doc["wgInstalacao"] = toJson(wg);
    doc["selectedGame"] = selectedGame;
    doc["game"] = Encoded{gameStats.take()};
    doc["minutes"] = Encoded{minutes.take()};
    doc["connected"] = effective;
    doc["connectedGame"] = connectedGame;
    doc["connectedServer"] = connectedServer;
    doc["baseline"] = Encoded{baselineText()};
    doc["error"] = lastErr;
    doc["options"] = optionsToJson(ranked);
    doc["choice"] = choice.server;
    doc["auto"] = choice.automatic;
    doc["suggest"] = suggest;
    doc["direct"] = Json{{"ms", jsonNumber(rivanto::directMs(*shown, inputs))}};
    doc["sys"] = toJson(sys.get());
    doc["autoConnect"] = settings.AutoConnect;
    doc["gameRunning"] = gameRunning;
    doc["location"] = location ? toJson(*location) : Json(nullptr);
    doc["learnError"] = learnErr;
    doc["registro"] = toJson(registro);
    doc["atualizacao"] = toJson(estadoAtualizacao());
    doc["flows"] = Encoded{flowList.take()};
    if (effective) {
      pendingFor = shown;
      active = activeRoutes;
      doc["connectedFor"] = wholeSeconds(now - connectedAt);
      doc["rxBytes"] = transfer.rx;
      doc["txBytes"] = transfer.tx;
    }
  }

  if (pendingFor) {
    // The learned ranges live in a file, read without mu.
    Json pending = Json::array();
    for (const std::string& block : routesFor(*pendingFor))
      if (std::find(active.begin(), active.end(), block) == active.end()) pending.push_back(block);
    doc["pending"] = pending.empty() ? Json(nullptr) : pending;
  }
  return doc.reply();
}

} // namespace rivanto
