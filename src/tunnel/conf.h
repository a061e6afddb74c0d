// A relay's WireGuard client configuration: the parsed record, its store in the data folder
// ("servers/<confID>.conf", kept verbatim), the text rendered for the tunnel, and the traffic
// totals printed by WireGuard's tool.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/erro.h"

namespace rivanto {

// Values are kept as they stand after trimming; no key or address is checked for form here.
struct ClientConf {
  std::string PrivateKey;
  std::string Address;
  std::string PeerKey; // "PublicKey" under [Peer]
  std::string PresharedKey;
  std::string Endpoint;

  // The configuration the tunnel runs: only the gateway and these ranges go through it.
  std::string render(const std::vector<std::string>& routes) const;
  // The relay's address inside the tunnel as a /32 range.
  std::string gateway() const;
};

Result<ClientConf> parseClientConf(std::string_view text);

std::string serverConfPath(const std::string& confID);
// Any error means that no key was imported for that server.
Result<ClientConf> loadServerConf(const std::string& confID);
// Stores the text unchanged, but only when it parses; an invalid text never replaces a stored one.
Result<> saveServerConf(const std::string& confID, std::string_view text);

// Which of these configurations are stored and parse, answered from what the store knows so the
// once-a-second state poll reads no file: each confID is read once per data folder, then kept
// up to date by saveServerConf and loadServerConf.
std::set<std::string> importedServerConfs(const std::vector<std::string>& confIDs);
bool serverConfImported(const std::string& confID);

struct Transfer {
  std::uint64_t rx = 0; // bytes received
  std::uint64_t tx = 0; // bytes sent
};

// Totals of "wg show <tunnel> transfer": one line per peer, key then received then sent.
Transfer parseTransfer(std::string_view output);

} // namespace rivanto
