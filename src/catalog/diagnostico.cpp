/*
 * Answers the interface's ping tool and looks up the user's location. resolverAlvo normalises the
 * typed text, accepts a dotted IPv4 address directly and otherwise asks the injected resolver. It
 * keeps the first IPv4 answer per name in a process-wide cache guarded by cacheMu. respostaDoPing
 * builds on it and turns the outcome into the /api/ping reply. lookupLocation asks an HTTP
 * geolocation service and reads its answer leniently.
 */
#include "catalog/diagnostico.h"

#include <map>
#include <mutex>

#include "base/ipaddr.h"
#include "base/text.h"

namespace rivanto {

namespace {

constexpr auto cacheLifetime = std::chrono::minutes(5);

struct Resolvido {
  std::string ip;
  std::chrono::system_clock::time_point em;
};

std::mutex cacheMu;
std::map<std::string, Resolvido> resolveCache;

// This accepts only lowercase letters, digits, dots and hyphens, up to 253 characters. It runs
// after lowering, so "Example.COM" passes as "example.com".
bool allowedName(const std::string& text) {
  if (text.empty() || text.size() > 253) return false;
  for (char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
  return true;
}

} // namespace

Result<std::string> resolverAlvo(const std::string& alvo, const Clock& clock,
                                 const Resolver& resolver) {
  std::string name = toLowerAscii(trimSpace(alvo));
  if (!allowedName(name)) return falha("endereço inválido");
  // Only the dotted form: parseIPv4 also reads the mapped IPv6 form, which the check above refuses.
  if (auto v4 = parseIPv4(name)) return ipv4Text(*v4);
  {
    std::lock_guard lock(cacheMu);
    auto cached = resolveCache.find(name);
    // An entry is reused only while younger than five minutes; an older one is looked up again and
    // overwritten.
    if (cached != resolveCache.end() && clock() - cached->second.em < cacheLifetime)
      return cached->second.ip;
  }
  auto answers = resolver(name, std::chrono::seconds(3));
  if (!answers) return falha("endereço não encontrado");
  for (const std::string& address : *answers) {
    // Answers containing ':' are IPv6 and are skipped. Only the first IPv4 answer is cached and
    // returned.
    if (address.find(':') != std::string::npos) continue;
    std::lock_guard lock(cacheMu);
    resolveCache[name] = Resolvido{address, clock()};
    return address;
  }
  return falha("esse endereço não tem IPv4");
}

Json respostaDoPing(const std::string& alvo, const Pinger& ping) {
  auto ip = resolverAlvo(alvo);
  if (!ip) return Json{{"ok", false}, {"erro", ip.error().mensagem}};
  auto rtt = ping(*ip, std::chrono::seconds(2));
  if (!rtt) return Json{{"ok", false}, {"ip", *ip}, {"erro", "sem resposta"}};
  // The round trip is in microseconds and is sent in milliseconds: 12345 µs becomes 12.345.
  return Json{{"ok", true}, {"ip", *ip}, {"ms", jsonNumber(rtt->count() / 1000.0)}};
}

std::optional<Location> lookupLocation(HttpTransport& transport, const std::string& base) {
  OutgoingRequest request;
  request.url = joinUrl(base, "/json/?fields=status,city,lat,lon&lang=pt-BR");
  request.timeout = std::chrono::seconds(6);
  auto reply = transport.roundTrip(request);
  // A reply cut off at the transport's size limit counts as a failure, as does no reply.
  if (!reply || reply->overLimit) return std::nullopt;
  Json answer = decodeLenient(reply->body);
  std::string status;
  // Only a "success" status gives a location. City, lat and lon are then read when present and
  // keep their defaults otherwise.
  if (!readMember(answer, "status", status) || status != "success") return std::nullopt;
  Location location;
  readMember(answer, "city", location.City);
  readMember(answer, "lat", location.Lat);
  readMember(answer, "lon", location.Lon);
  return location;
}

} // namespace rivanto
