// Access to the relays: which servers still lack a usable configuration for this PC's identity,
// and asking the registry for them.
#pragma once

#include <string>
#include <vector>

#include "base/erro.h"
#include "base/json.h"
#include "registry/cliente.h"

namespace rivanto {

// One server of the registry's answer.
struct ServidorDoRegistro {
  std::string ID;       // "id": the configuration id
  std::string Address;  // "address": this PC's address in that relay's tunnel
  std::string Chave;    // "publicKey": the relay's key
  std::string Endpoint; // "endpoint": the relay's host and port
};

bool readJson(const Json& value, ServidorDoRegistro& out);

// Configuration ids, in catalogue order and each once, whose configuration is missing, does not
// parse, or holds another private key than this PC's identity.
std::vector<std::string> servidoresSemChave();

// The WireGuard configuration the store keeps for a server the registry granted.
std::string textoDaConfiguracao(const std::string& privada, const ServidorDoRegistro& servidor);

// Asks the registry at `base` for every lacking server and stores what it grants; a configuration
// that is already usable is never overwritten.
Result<> pedirAcesso(const ClienteRegistro& cliente, const std::string& base);

} // namespace rivanto
