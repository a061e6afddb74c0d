/*
 * Keeps the PC's X25519 identity. chaveDoPC reads identidade.key from the data folder; only when
 * it holds no valid key does it make one, derive the public half and write the file atomically.
 * The creating mutex serialises the making, so concurrent first calls end with one key. The fast
 * path reads without the lock.
 */
#include "registry/identidade.h"

#include <mutex>

#include "base/crypto.h"
#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {

namespace {

std::mutex creating;

// The stored key, when the file holds one.
std::optional<ChaveDoPC> lerIdentidade(const std::string& text) {
  // Trimmed, so the newline written after the key does not break decoding. Content that does not
  // decode to 32 bytes yields nothing, and a new key is made.
  std::string privada(trimSpace(text));
  auto publica = chavePublica(privada);
  if (!publica) return std::nullopt;
  return ChaveDoPC{privada, *publica};
}

} // namespace

std::string identidadePath() {
  return joinPath(dataDir(), "identidade.key");
}

Result<std::string> chavePublica(const std::string& privada) {
  auto bytes = base64Decode(privada);
  if (!bytes || bytes->size() != 32) return falha("chave do PC inválida");
  Chave25519 key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  Chave25519 pub = x25519PublicKey(key);
  return base64Encode(std::string_view(reinterpret_cast<const char*>(pub.data()), pub.size()));
}

Result<std::string> novaChavePrivada() {
  std::string bytes = randomBytes(32);
  if (bytes.size() != 32) return falha("não consegui gerar a chave do PC");
  // Clamping: the low three bits of the first byte are cleared, and the last byte's top bit
  // cleared and next bit set. For example, first byte 0xFF becomes 0xF8, and last byte 0x00
  // becomes 0x40.
  bytes[0] = static_cast<char>(static_cast<unsigned char>(bytes[0]) & 248);
  bytes[31] = static_cast<char>((static_cast<unsigned char>(bytes[31]) & 127) | 64);
  return base64Encode(bytes);
}

Result<ChaveDoPC> chaveDoPC() {
  const std::string path = identidadePath();
  if (auto text = readFile(path))
    if (auto chave = lerIdentidade(*text)) return *chave;

  // Only one thread makes the identity; the others find it made when they get the lock.
  std::lock_guard lock(creating);
  // Read again under the lock: another thread may have written the file since the unlocked read.
  auto text = readFile(path);
  if (text) {
    if (auto chave = lerIdentidade(*text)) return *chave;
  } else if (fileExists(path)) {
    return falha("não consegui ler a identidade do PC (" + path + ")");
  }
  auto privada = novaChavePrivada();
  if (!privada) return std::unexpected(privada.error());
  auto publica = chavePublica(*privada);
  if (!publica) return std::unexpected(publica.error());
  // If the write fails, no key is returned. The next call tries to make one again.
  if (auto written = writeFileAtomic(path, *privada + "\n"); !written)
    return std::unexpected(written.error());
  return ChaveDoPC{*privada, *publica};
}

} // namespace rivanto
