// Cryptography through libgcrypt: SHA-256, X25519, the system's random source, and base64.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/erro.h"

namespace rivanto {

using Chave25519 = std::array<std::uint8_t, 32>;

std::string sha256(std::string_view data);    // 32 raw bytes
std::string sha256Hex(std::string_view data); // lowercase hex
// SHA-256 of data fed piece by piece (a file or a download too large to hold at once).
class Sha256Stream {
public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void add(std::string_view piece);
  std::string hex(); // lowercase hex of everything added so far
private:
  void* handle_ = nullptr;
};
// The X25519 public key of a private key (clamped as X25519 always clamps).
Chave25519 x25519PublicKey(const Chave25519& privateKey);
// n bytes from the cryptographic random source.
std::string randomBytes(std::size_t n);

std::string base64Encode(std::string_view data);         // standard alphabet, padded
std::string base64UrlEncode(std::string_view data);      // URL-safe alphabet, no padding
Result<std::string> base64Decode(std::string_view text); // standard, padded, strict

} // namespace rivanto
