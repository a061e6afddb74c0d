/*
 * Checks the crypto helpers against known vectors: SHA-256 in hex, X25519 public keys from private
 * keys, the length and variety of random bytes, and Base64 in both alphabets, including inputs the
 * decoder must reject.
 */
#include "base/crypto.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace rivanto {
namespace {

// Two hex digits per byte, "0aff" giving 0x0a then 0xff; an odd last digit is dropped and a
// non-hex pair makes stoi throw.
std::string fromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

Chave25519 key(std::string_view hex) {
  // Starts zero-filled so bytes past the decoded input stay zero.
  Chave25519 k{};
  std::string bytes = fromHex(hex);
  std::copy(bytes.begin(), bytes.end(), k.begin());
  return k;
}

TEST(Crypto, Sha256MatchesFips180Vectors) {
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Crypto, X25519PublicKeysMatchRfc7748) {
  struct Case {
    const char* privateKey;
    const char* publicKey;
  };
  const Case cases[] = {
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
  };
  for (const auto& c : cases) {
    Chave25519 pub = x25519PublicKey(key(c.privateKey));
    EXPECT_EQ(toHex(std::string_view(reinterpret_cast<const char*>(pub.data()), pub.size())),
              c.publicKey);
  }
}

TEST(Crypto, RandomBytesHaveTheLengthAskedAndDiffer) {
  std::string a = randomBytes(16), b = randomBytes(16);
  EXPECT_EQ(a.size(), 16u);
  // Two equal 16-byte draws would be a 2^-128 chance, so equality signals a broken source.
  EXPECT_NE(a, b);
}

TEST(Crypto, Base64BothAlphabets) {
  struct Case {
    std::string data, standard, url;
  };
  const Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.data), c.standard);
    // The URL alphabet drops padding: "f" is "Zg==" in the standard form and "Zg" in the URL form.
    EXPECT_EQ(base64UrlEncode(c.data), c.url);
    EXPECT_EQ(base64Decode(c.standard).value(), c.data);
  }
  // Rejects a short padding, padding alone, a stray character, nonzero leftover bits in "Zh==" and
  // padding followed by more data.
  for (const char* bad : {"Zg=", "Z===", "Zm9v!", "Zh==", "Zg==Zg=="})
    EXPECT_FALSE(base64Decode(bad)) << bad;
}

} // namespace
} // namespace rivanto
