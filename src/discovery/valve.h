// Games that reach their servers through Valve's datagram relays route the current relays of one
// point of presence, fetched from the Steam Web API at start and on every recalculation.
#pragma once

#include <string>

#include "base/http_client.h"
#include "catalog/catalog.h"

namespace rivanto {

// Adds the /24 of every relay of the game's point of presence to its Routes and aims its
// PingTarget at the first relay (under catalogMu). Does nothing for other games; failures only
// reach the log, and the catalogue's ranges stay in use.
void loadValveRoutes(Game& game, HttpTransport& transport, const std::string& steamApi);

} // namespace rivanto
