// The PC's lasting WireGuard identity: an X25519 key pair whose private half is kept in
// "identidade.key" in the data folder. Its public key is how relays and the registry know this PC.
#pragma once

#include <string>

#include "base/erro.h"

namespace rivanto {

struct ChaveDoPC {
  std::string privada; // standard base64, 44 characters
  std::string publica;
};

// Reads the identity, or makes and stores one when there is none or what is stored is not a key.
// Several threads asking at once all end with the same key. A file that exists but cannot be read
// is an error, never a reason to replace it: relays know this PC by that key.
Result<ChaveDoPC> chaveDoPC();

// The public key of a base64 private key; "chave do PC inválida" unless it decodes to 32 bytes.
Result<std::string> chavePublica(const std::string& privada);

// 32 random bytes clamped as WireGuard clamps a private key, as base64.
Result<std::string> novaChavePrivada();

std::string identidadePath();

} // namespace rivanto
