// Adds a PC as a peer on a relay with "wg set", through the relay's command prefix.
#pragma once

#include <string>
#include <vector>

#include "base/erro.h"
#include "config.h"

namespace rivanto::registro {

// The program and arguments that authorise `publicKey` at `address` (dotted IPv4) on the relay.
std::vector<std::string> comandoDoPar(const Relay& relay, const std::string& publicKey,
                                      const std::string& address);

// Runs it. "wg set" on a peer that is already there changes nothing, so a repeat is harmless.
// The failure names the relay and carries the tool's output.
Result<> autorizarPar(const Relay& relay, const std::string& publicKey, const std::string& address);

} // namespace rivanto::registro
