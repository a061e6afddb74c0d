/*
 * Wraps libgcrypt for SHA-256, either one-shot or fed in pieces, X25519 public keys and strong
 * random bytes, and does base64 encoding and strict decoding itself. Every entry point that calls
 * libgcrypt first runs a one-time initialisation, so callers need no setup step. Sha256Stream
 * holds one libgcrypt hash handle from construction to destruction, takes any number of add calls,
 * then hex reads the digest.
 */
#include "base/crypto.h"

#include <mutex>

#include <gcrypt.h>

#include "base/text.h"

namespace rivanto {

static void initGcrypt() {
  static std::once_flag once;
  // call_once keeps concurrent first callers from initialising twice; the version check has to
  // come before any other libgcrypt call.
  std::call_once(once, [] {
    gcry_check_version(nullptr);
    // Secure memory is switched off before initialisation is declared finished, so no locked
    // memory pool is set up.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

std::string sha256(std::string_view data) {
  initGcrypt();
  // A SHA-256 digest is always 32 bytes, written straight into the string.
  std::string digest(32, '\0');
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest.data(), data.data(), data.size());
  return digest;
}

std::string sha256Hex(std::string_view data) {
  return toHex(sha256(data));
}

Sha256Stream::Sha256Stream() {
  initGcrypt();
  gcry_md_hd_t md = nullptr;
  gcry_md_open(&md, GCRY_MD_SHA256, 0);
  handle_ = md;
}

Sha256Stream::~Sha256Stream() {
  gcry_md_close(static_cast<gcry_md_hd_t>(handle_));
}

void Sha256Stream::add(std::string_view piece) {
  gcry_md_write(static_cast<gcry_md_hd_t>(handle_), piece.data(), piece.size());
}

std::string Sha256Stream::hex() {
  const unsigned char* digest = gcry_md_read(static_cast<gcry_md_hd_t>(handle_), GCRY_MD_SHA256);
  // The 32 raw digest bytes become 64 lowercase hex characters.
  return toHex(std::string_view(reinterpret_cast<const char*>(digest), 32));
}

Chave25519 x25519PublicKey(const Chave25519& privateKey) {
  initGcrypt();
  Chave25519 publicKey{};
  // A null point means the curve's base point (u = 9).
  gcry_ecc_mul_point(GCRY_ECC_CURVE25519, publicKey.data(), privateKey.data(), nullptr);
  return publicKey;
}

std::string randomBytes(std::size_t n) {
  initGcrypt();
  std::string bytes(n, '\0');
  gcry_randomize(bytes.data(), n, GCRY_STRONG_RANDOM);
  return bytes;
}

static std::string encode(std::string_view data, const char* alphabet, bool pad) {
  std::string out;
  // Reserves the padded length, 4 characters per started group of 3 bytes: 5 bytes reserve 8.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
  // Each whole 3-byte group becomes four 6-bit indexes into the alphabet, highest bits first.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6)
      out.push_back(alphabet[(v >> shift) & 63]);
  }
  // rest is 0, 1 or 2. One byte gives 2 characters and 2 bytes give 3, padded to 4 only when pad
  // is set: "M" (0x4D) gives indexes 19 and 16, so "TQ==".
  std::size_t rest = data.size() - i;
  if (rest) {
    unsigned v = byte(i) << 16;
    if (rest == 2) v |= byte(i + 1) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (rest == 2) out.push_back(alphabet[(v >> 6) & 63]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

static constexpr char standardAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static constexpr char urlAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string base64Encode(std::string_view data) {
  return encode(data, standardAlphabet, true);
}
std::string base64UrlEncode(std::string_view data) {
  return encode(data, urlAlphabet, false);
}

Result<std::string> base64Decode(std::string_view text) {
  // Only padded text is accepted: the length must be a multiple of 4, so unpadded URL-style output
  // fails here.
  if (text.size() % 4 != 0) return falha("base64 inválido");
  std::string out;
  unsigned v = 0;
  int bits = 0;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '=' && i + 2 >= text.size()) {
      // '=' is taken only among the last two characters; anywhere earlier it falls to the error
      // branch.
      ++padding;
      continue;
    } else
      return falha("base64 inválido");
    // A data character after any '=' is rejected.
    if (padding) return falha("base64 inválido");
    v = (v << 6) | static_cast<unsigned>(value);
    bits += 6;
    // Bits gather six at a time; whenever 8 are available the top byte goes out and the remaining
    // bits stay in the low end of v.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((v >> bits) & 0xFF));
    }
  }
  // Leftover bits must be zero, as a canonical encoder leaves them.
  if (bits && (v & ((1u << bits) - 1))) return falha("base64 inválido");
  return out;
}

} // namespace rivanto
