/*
 * Tests the WireGuard client configuration code. parseClientConf reads the Interface and Peer keys
 * into a ClientConf, ignoring case, blanks and comment lines. render writes a configuration whose
 * AllowedIPs hold only the tunnel gateway and the given routes. gateway derives the .1 address of
 * the first IPv4 address, and parseTransfer sums the byte counts of well-formed lines. The store
 * keeps the text verbatim under the data folder and writes it only after it parses. It tracks
 * which ids have a valid file, and it starts empty for each new data folder.
 */
#include "tunnel/conf.h"

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "support/data_dir.h"

namespace rivanto {
namespace {

// The single message for every text that lacks a required key, including empty texts and texts cut
// short by an over-long line.
constexpr const char* incomplete =
    "configuração incompleta: faltam PrivateKey, Address, PublicKey ou Endpoint";

// A well-formed text shared by the tests; its DNS and AllowedIPs lines are not among the fields
// checked after parsing.
const char* const canonical = "[Interface]\n"
                              "PrivateKey = cHJpdmF0ZQ==\n"
                              "Address = 10.8.0.2/32\n"
                              "DNS = 1.1.1.1\n"
                              "\n"
                              "[Peer]\n"
                              "PublicKey = cGVlcg=\n"
                              "Endpoint = 203.0.113.7:51820\n"
                              "AllowedIPs = 0.0.0.0/0\n";

TEST(ConfParse, CanonicalAndLooseSpellingsGiveTheSameRecord) {
  const char* const texts[] = {
      canonical,
      // Header and key case, blanks inside the brackets, no blanks around "=", CR LF, comments.
      "# relay sp2\r\n[ INTERFACE ]\r\nprivatekey=cHJpdmF0ZQ==\r\n  ADDRESS=10.8.0.2/32  \r\n"
      "; note\r\n[peer]\r\nPUBLICKEY=cGVlcg=\r\nendPoint=203.0.113.7:51820\r\n",
      // A key met again replaces the earlier value; keys of other sections are ignored.
      "[Interface]\nPrivateKey = old\nPrivateKey = cHJpdmF0ZQ==\nAddress = 10.8.0.2/32\n"
      "[Other]\nEndpoint = 1.2.3.4:1\n[Peer]\nPublicKey = cGVlcg=\nEndpoint = 203.0.113.7:51820\n"
      "garbage line without equals\n",
  };
  // Every spelling must give the same five fields; PresharedKey is empty because no text sets it.
  for (const char* text : texts) {
    auto conf = parseClientConf(text);
    ASSERT_TRUE(conf) << text << "\n" << conf.error().mensagem;
    EXPECT_EQ(conf->PrivateKey, "cHJpdmF0ZQ==") << text;
    EXPECT_EQ(conf->Address, "10.8.0.2/32") << text;
    EXPECT_EQ(conf->PeerKey, "cGVlcg=") << text;
    EXPECT_EQ(conf->PresharedKey, "") << text;
    EXPECT_EQ(conf->Endpoint, "203.0.113.7:51820") << text;
  }
}

TEST(ConfParse, CommentsCountOnlyAtTheStartOfALine) {
  // The "#" after the value is kept as part of the value, while the earlier tests show lines
  // starting with "#" or ";" being skipped.
  auto conf = parseClientConf("[Interface]\nPrivateKey = abc= # minha chave\nAddress = 10.0.0.2\n"
                              "[Peer]\nPublicKey = x\nPresharedKey = psk\nEndpoint = h:1\n");
  ASSERT_TRUE(conf);
  EXPECT_EQ(conf->PrivateKey, "abc= # minha chave");
  EXPECT_EQ(conf->PresharedKey, "psk");
}

TEST(ConfParse, IncompleteTextsFail) {
  // With its "# " prefix the comment line below is 65538 characters long, which is over the
  // reader's limit.
  const std::string longLine(64 * 1024, 'x');
  const char* const base = "[Interface]\nPrivateKey = k\nAddress = 10.0.0.2/32\n";
  const std::string texts[] = {
      "",
      // A public key under [Interface] is not the peer's.
      "[Interface]\nPrivateKey = k\nPublicKey = p\nAddress = a\n[Peer]\nEndpoint = h:1\n",
      std::string(base) + "[Peer]\nPublicKey = p\n",
      std::string(base) + "[Peer]\nPublicKey = p\nEndpoint =   \n",
      // Reading stops at an over-long line; what comes after it is never seen.
      std::string(base) + "[Peer]\nPublicKey = p\n# " + longLine + "\nEndpoint = h:1\n",
  };
  // All five texts (empty, PublicKey under Interface, no Endpoint, blank Endpoint, Endpoint after
  // the over-long line) fail with the same message.
  for (const auto& text : texts) {
    auto conf = parseClientConf(text);
    ASSERT_FALSE(conf) << text.substr(0, 200);
    EXPECT_EQ(conf.error().mensagem, incomplete);
  }
  // Just under the limit the line is read and skipped like any comment.
  std::string fits = std::string(base) + "[Peer]\nPublicKey = p\n# " +
                     longLine.substr(0, 64 * 1024 - 3) + "\nEndpoint = h:1\n";
  // This comment line is 2 + 65533 = 65535 characters, three fewer than the failing one, so the
  // Endpoint after it is read.
  EXPECT_TRUE(parseClientConf(fits));
}

TEST(ConfRender, OnlyTheGatewayAndTheRoutesGoThroughTheTunnel) {
  // Positional fields: private key, address, peer key, an empty preshared key and the endpoint,
  // matching the rendered lines below.
  ClientConf conf{"cHJpdmF0ZQ==", "10.8.0.2/32", "cGVlcg=", "", "203.0.113.7:51820"};
  EXPECT_EQ(conf.render({"155.133.227.0/24", "45.7.36.0/22"}),
            "[Interface]\n"
            "PrivateKey = cHJpdmF0ZQ==\n"
            "Address = 10.8.0.2/32\n"
            "\n"
            "[Peer]\n"
            "PublicKey = cGVlcg=\n"
            "Endpoint = 203.0.113.7:51820\n"
            "AllowedIPs = 10.8.0.1/32, 155.133.227.0/24, 45.7.36.0/22\n"
            "PersistentKeepalive = 25\n");

  conf.PresharedKey = "cHNr";
  // A non-empty PresharedKey goes between PublicKey and Endpoint; with no routes, AllowedIPs holds
  // the gateway alone.
  std::string withPsk = conf.render({});
  EXPECT_NE(withPsk.find("PublicKey = cGVlcg=\nPresharedKey = cHNr\nEndpoint = "),
            std::string::npos)
      << withPsk;
  EXPECT_NE(withPsk.find("\nAllowedIPs = 10.8.0.1/32\n"), std::string::npos) << withPsk;
}

TEST(ConfRender, GatewayOfTheTunnelAddress) {
  struct Case {
    const char* address;
    const char* gateway;
  };
  const Case cases[] = {
      {"10.8.0.2/32", "10.8.0.1/32"},
      {"10.7.0.5/24, fd00::5/64", "10.7.0.1/32"},
      {" 172.16.4.9 ", "172.16.4.1/32"},
      {"::ffff:10.9.8.7/128", "10.9.8.1/32"},
      {"::ffff:0a09:0807", "10.9.8.1/32"},
      {"fd00::5/64", "10.66.0.1/32"},
      {"10.7.0.5,fd00::5/64", "10.66.0.1/32"}, // the part before "/" is not one address
      {"10.7.0", "10.66.0.1/32"},
      {"10.7.0.256/24", "10.66.0.1/32"},
      {"10.07.0.5/24", "10.66.0.1/32"},
      {"::1", "10.66.0.1/32"},
      {"vpn.example", "10.66.0.1/32"},
  };
  for (const auto& c : cases) {
    ClientConf conf;
    conf.Address = c.address;
    EXPECT_EQ(conf.gateway(), c.gateway) << c.address;
  }
}

TEST(ConfTransfer, SumsTheCountedLines) {
  struct Case {
    const char* output;
    std::uint64_t rx, tx;
  };
  // A line counts only with exactly three blank-separated fields whose last two are unsigned
  // integers, and CR is tolerated. "only two", a fourth field, "x", "-1" and "1.5" are all
  // skipped. 18446744073709551616 is one past the largest uint64, so that line is dropped and the
  // totals stay 0.
  const Case cases[] = {
      {"", 0, 0},
      {"peerA=\t100\t200\npeerB=\t5\t6\n", 105, 206},
      {"peerA=\t100\t200\r\npeerB=   5  6\r\n", 105, 206},
      {"peerA=\t100\t200\nonly two\nk 1 2 3\nk x 9\nk 9 -1\nk 1.5 2\n", 100, 200},
      {"peerA=\t18446744073709551615\t0\n", 18446744073709551615u, 0},
      {"peerA=\t18446744073709551616\t7\n", 0, 0},
  };
  for (const auto& c : cases) {
    Transfer total = parseTransfer(c.output);
    EXPECT_EQ(total.rx, c.rx) << c.output;
    EXPECT_EQ(total.tx, c.tx) << c.output;
  }
}

// Each test gets a fresh data folder, so stored confs and the imported set never carry over.
class ConfStore : public ::testing::Test {
protected:
  testing::DataDir data_;
};

TEST_F(ConfStore, StoresTheTextVerbatimUnderTheConfID) {
  const std::string text = std::string("# importado\r\n") + canonical;
  ASSERT_TRUE(saveServerConf("sp2", text));
  // The path is the data_.zuvel() folder joined with servers/sp2.conf.
  std::string path = joinPath(joinPath(data_.zuvel(), "servers"), "sp2.conf");
  EXPECT_EQ(serverConfPath("sp2"), path);
  // Stored byte for byte, keeping the "# importado" comment and the CR LF.
  EXPECT_EQ(readFile(path), text);
  auto loaded = loadServerConf("sp2");
  ASSERT_TRUE(loaded) << loaded.error().mensagem;
  EXPECT_EQ(loaded->Endpoint, "203.0.113.7:51820");
  // The stored "AllowedIPs = 0.0.0.0/0" never reaches the rendered text.
  EXPECT_EQ(loaded->render({}).find("0.0.0.0/0"), std::string::npos);
}

TEST_F(ConfStore, AnInvalidTextNeverReplacesAStoredOne) {
  ASSERT_TRUE(saveServerConf("sp1", canonical));
  // An incomplete text is refused before writing, and the stored text stays as it was.
  auto saved = saveServerConf("sp1", "[Interface]\nPrivateKey = k\n");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().mensagem, incomplete);
  EXPECT_EQ(readFile(serverConfPath("sp1")), std::string(canonical));

  // Nor is an invalid text stored where there was none.
  EXPECT_FALSE(saveServerConf("sp3", "lixo"));
  // A failed first save creates no file.
  EXPECT_FALSE(fileExists(serverConfPath("sp3")));
}

TEST_F(ConfStore, LoadFailsForAMissingOrBrokenFile) {
  auto missing = loadServerConf("ninguem");
  ASSERT_FALSE(missing);
  // The error of a missing file names the file, so the id can be traced.
  EXPECT_NE(missing.error().mensagem.find("ninguem.conf"), std::string::npos)
      << missing.error().mensagem;

  // Writing directly skips saveServerConf's check, leaving a file that only load can find broken.
  ASSERT_TRUE(writeFileAtomic(serverConfPath("quebrado"), "[Peer]\nPublicKey = p\n"));
  auto broken = loadServerConf("quebrado");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().mensagem, incomplete);
}

TEST_F(ConfStore, ImportedFollowsTheStoreAndNoticesFilesPresentAtStart) {
  // Stored before anything asked: found on the first question.
  ASSERT_TRUE(writeFileAtomic(serverConfPath("sp"), canonical));
  ASSERT_TRUE(writeFileAtomic(serverConfPath("quebrado"), "[Peer]\nPublicKey = p\n"));
  // Only ids whose file parses count: sp2 has no file and quebrado lacks keys.
  EXPECT_EQ(importedServerConfs({"sp", "sp2", "quebrado"}), std::set<std::string>{"sp"});

  ASSERT_TRUE(saveServerConf("sp2", canonical));
  // A successful save marks the id as imported; a failed save does not.
  EXPECT_TRUE(serverConfImported("sp2"));
  EXPECT_FALSE(saveServerConf("wdc", "lixo"));
  EXPECT_FALSE(serverConfImported("wdc"));

  // A file broken behind the store's back is noticed when a connection loads it.
  ASSERT_TRUE(writeFileAtomic(serverConfPath("sp"), "lixo"));
  EXPECT_FALSE(loadServerConf("sp"));
  // The failed load of sp removes it from the set, while sp2 stays.
  EXPECT_EQ(importedServerConfs({"sp", "sp2"}), std::set<std::string>{"sp2"});
}

TEST(ConfStoreFolders, AnotherDataFolderStartsAfresh) {
  {
    // This scope ends before the second folder is made, so the second one starts empty.
    testing::DataDir first;
    ASSERT_TRUE(saveServerConf("sp2", canonical));
    EXPECT_TRUE(serverConfImported("sp2"));
  }
  testing::DataDir second;
  // The imported set belongs to the first folder and does not survive into the second.
  EXPECT_FALSE(serverConfImported("sp2"));
  ASSERT_TRUE(writeFileAtomic(serverConfPath("sp"), canonical));
  // A file written directly in the new folder is still found when asked about.
  EXPECT_TRUE(serverConfImported("sp"));
}

} // namespace
} // namespace rivanto
