// The service's configuration file: the tunnel network, the relays PCs are added to, and the
// sign-in providers' client ids.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/erro.h"

namespace rivanto::registro {

struct Relay {
  std::string id;        // the configuration id the desktop stores the relay under
  std::string endpoint;  // host:port of the relay as the PC reaches it
  std::string publicKey; // the relay's WireGuard public key
  std::string interface; // the relay's WireGuard interface
  // Run before "wg set …" (for instance ["ip","netns","exec","relay-a"]); empty runs wg itself.
  std::vector<std::string> comando;
};

// IPv4 addresses as host-order numbers.
struct Rede {
  std::uint32_t primeiro = 0; // the first address given to a PC (the relay's own is before it)
  std::uint32_t ultimo = 0;   // the last one (the broadcast address is after it)
};

struct Config {
  Rede rede;
  std::vector<Relay> servidores;
  std::map<std::string, std::string> oauth; // provider -> OAuth client id
};

Result<Config> parseConfig(const std::string& text);
Result<Config> loadConfig(const std::string& path);

std::string ipv4Text(std::uint32_t address);

} // namespace rivanto::registro
