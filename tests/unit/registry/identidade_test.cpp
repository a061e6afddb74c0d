/*
 * Tests the PC identity key: novaChavePrivada makes base64 keys clamped the X25519 way, and
 * chavePublica derives the public key and rejects anything that is not 32 bytes of base64.
 * chaveDoPC makes the key once and stores it as a single line, then returns it again on later
 * calls. It accepts stored text with trailing CR LF as is and replaces stored text that is not a
 * key. It fails without touching anything unreadable at the file's path, and it gives every
 * concurrent caller the same key. Each test that touches disk gets its own data folder through
 * DataDir.
 */
#include "registry/identidade.h"

#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/filestore.h"
#include "support/data_dir.h"

namespace rivanto {
namespace {

using testing::DataDir;

std::string stored() {
  return readFile(identidadePath()).value_or("<none>");
}

TEST(Identidade, NewKeysAreClampedAsWireGuardClampsThem) {
  // A random unclamped key would pass all three checks with chance 1/8 · 1/2 · 1/2 = 1/32, so 64
  // keys make a chance pass practically impossible.
  for (int i = 0; i < 64; ++i) {
    auto key = novaChavePrivada();
    ASSERT_TRUE(key);
    auto bytes = base64Decode(*key);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 32u);
    auto first = static_cast<unsigned char>((*bytes)[0]);
    auto last = static_cast<unsigned char>((*bytes)[31]);
    // X25519 clamping clears the low three bits of the first byte and the top bit of the last, and
    // sets the bit below it.
    EXPECT_EQ(first & 7, 0);
    EXPECT_EQ(last & 128, 0);
    EXPECT_EQ(last & 64, 64);
  }
}

TEST(Identidade, PublicKeyOfTheKnownVectorAndInvalidKeys) {
  // X25519 test vector of RFC 7748, section 6.1 (Alice).
  auto pub = chavePublica("dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=");
  ASSERT_TRUE(pub);
  EXPECT_EQ(*pub, "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=");
  // Every malformed input, whether it is not base64 or decodes to a length other than 32 bytes,
  // gets the same message.
  for (const char* bad : {"", "não é base64", "AAAA", /* 31 bytes */
                          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==",
                          /* 33 bytes */ "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}) {
    auto result = chavePublica(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().mensagem, "chave do PC inválida");
  }
}

TEST(Identidade, MadeOnceStoredAsOneLineAndKept) {
  DataDir data;
  auto first = chaveDoPC();
  ASSERT_TRUE(first);
  EXPECT_EQ(stored(), first->privada + "\n");
  // The stored pair is consistent: the public half is what chavePublica derives from the private
  // half.
  EXPECT_EQ(*chavePublica(first->privada), first->publica);
  auto again = chaveDoPC();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->privada, first->privada);
}

TEST(Identidade, StoredTextIsTrimmedOrReplacedWhenItIsNoKey) {
  DataDir data;
  const std::string key = "dwdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LCo=";
  // The first call creates the data folder, so the direct write below has somewhere to go.
  ASSERT_TRUE(chaveDoPC()); // makes the data folder
  ASSERT_TRUE(writeFileAtomic(identidadePath(), key + "\r\n"));
  auto read = chaveDoPC();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->privada, key);
  // A valid key followed by CR LF is trimmed for use, but the file is not rewritten.
  EXPECT_EQ(stored(), key + "\r\n"); // accepted as it is

  // Text that is no 32-byte key is replaced by a fresh key, and the file is rewritten in the
  // one-line form.
  for (const char* bad : {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==\n",
                          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n", "lixo"}) {
    ASSERT_TRUE(writeFileAtomic(identidadePath(), bad));
    auto fresh = chaveDoPC();
    ASSERT_TRUE(fresh) << bad;
    EXPECT_EQ(stored(), fresh->privada + "\n") << bad;
  }
}

TEST(Identidade, SomethingUnreadableAtItsNameIsNeverReplaced) {
  DataDir data;
  ASSERT_TRUE(chaveDoPC());
  // With a directory at the key's path, chaveDoPC must fail with a message naming identidade and
  // leave the directory in place rather than remove it to store a new key.
  std::filesystem::remove(pathFromUtf8(identidadePath()));
  std::filesystem::create_directory(pathFromUtf8(identidadePath()));
  auto result = chaveDoPC();
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().mensagem.find("identidade"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(pathFromUtf8(identidadePath())));
}

TEST(Identidade, ThreadsAskingAtOnceGetTheSameKey) {
  DataDir data;
  std::vector<std::string> keys(8);
  {
    // The jthreads join when the vector is destroyed at the closing brace, so every slot is
    // written before the set is built.
    std::vector<std::jthread> threads;
    for (auto& key : keys)
      threads.emplace_back([&key] {
        // A failed call leaves its slot empty, which would add a second distinct value and fail
        // the count below.
        if (auto chave = chaveDoPC()) key = chave->privada;
      });
  }
  std::set<std::string> distinct(keys.begin(), keys.end());
  ASSERT_EQ(distinct.size(), 1u);
  EXPECT_EQ(stored(), *distinct.begin() + "\n");
}

} // namespace
} // namespace rivanto
