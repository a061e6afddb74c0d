// The ping tool of the interface (any address or site the user types, resolved with a short-lived
// cache) and the once-per-run lookup of the user's city for the world map.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/erro.h"
#include "base/http_client.h"
#include "base/json.h"
#include "base/resolve.h"
#include "catalog/location.h"

namespace rivanto {

using Resolver = std::function<Result<std::vector<std::string>>(const std::string& name,
                                                                std::chrono::milliseconds limit)>;

// The IPv4 address of what the user typed: trimmed and lowered, an address as it is, a name
// looked up (answers kept 5 minutes). Refusals: "endereço inválido", "endereço não encontrado",
// "esse endereço não tem IPv4".
Result<std::string> resolverAlvo(const std::string& alvo, const Clock& clock = systemClock(),
                                 const Resolver& resolver = resolveName);

using Pinger = std::function<Result<std::chrono::microseconds>(const std::string& address,
                                                               std::chrono::milliseconds timeout)>;

// The reply of /api/ping for one target: {"ok", "ip", "ms"} or {"ok": false, "erro"}.
Json respostaDoPing(const std::string& alvo, const Pinger& ping);

// Asks the geolocation service at `base` for this PC's city; nothing on any failure.
std::optional<Location> lookupLocation(HttpTransport& transport, const std::string& base);

} // namespace rivanto
