// Obtaining WireGuard's installer package: the embedded copy or the download from the loopback
// fake web server, and the digest check that stands before any installation.
#include "tunnel/instalador_wg.h"

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "support/fake_transport.h"
#include "support/fake_web_server.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;

// Fixture that needs the loopback fake web server, failing with its help text when the server is
// missing. It caps downloads at 4096 bytes.
class PacoteWG : public ::testing::Test {
protected:
  void SetUp() override {
    auto found = testing::fakeWebServer();
    ASSERT_TRUE(found) << testing::fakeWebServerHelp;
    server = *found;
    instalador.http = newHttpTransport();
    instalador.limiteDownload = 4096;
  }
  std::string url(const std::string& path) const { return server.plainUrl(path); }

  testing::FakeWebServer server;
  InstaladorWG instalador;
};

TEST_F(PacoteWG, TheEmbeddedCopyComesFirstAndIsCheckedToo) {
  const std::string embedded = "pacote embutido";
  // The embedded copy is returned as a view into `embedded`, which outlives both calls.
  instalador.embutido = [&] { return std::optional<std::string_view>(embedded); };
  auto transport = std::make_shared<testing::FakeTransport>();
  transport->answer(200, testing::fakeBytes(10));
  transport->keepLast = true;
  // Any request would be recorded by this transport, so an empty sent() at the end proves no
  // download was tried.
  instalador.http = transport;
  instalador.urlDownload = url("/bytes?n=10");

  instalador.sha256 = sha256Hex(embedded);
  auto good = msiDoWireGuard(instalador);
  ASSERT_TRUE(good) << good.error().mensagem;
  EXPECT_EQ(*good, embedded);

  // With this digest the embedded copy fails the check, and the call reports the mismatch instead
  // of falling back to the download that would match.
  instalador.sha256 =
      sha256Hex(testing::fakeBytes(10)); // the download's digest: it is never asked for
  auto bad = msiDoWireGuard(instalador);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().mensagem, "o instalador do WireGuard não confere; não instalei");
  EXPECT_TRUE(transport->sent().empty());
}

TEST_F(PacoteWG, DownloadOutcomes) {
  struct Case {
    const char* name;
    std::string path;
    std::string sha256;
    const char* message; // nullptr: the package arrives
  };
  const Case cases[] = {
      {"good digest", "/bytes?n=3000", sha256Hex(testing::fakeBytes(3000)), nullptr},
      {"digest differs", "/bytes?n=3000", sha256Hex(testing::fakeBytes(2999)),
       "o instalador do WireGuard não confere; não instalei"},
      // Cut at the cap, the first bytes may match a digest: a cut package still never passes.
      {"over the cap", "/bytes?n=4097", sha256Hex(testing::fakeBytes(4096)),
       "o instalador do WireGuard não confere; não instalei"},
      {"not found", "/windows-client/wireguard-amd64-1.1.1.msi", sha256Hex(""),
       "não consegui baixar o WireGuard (resposta 404)"},
      {"server error", "/status/503", sha256Hex(""),
       "não consegui baixar o WireGuard (resposta 503)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    instalador.urlDownload = url(c.path);
    instalador.sha256 = c.sha256;
    auto result = msiDoWireGuard(instalador);
    if (!c.message) {
      ASSERT_TRUE(result) << result.error().mensagem;
      // The only success case serves 3000 bytes, so that is the body expected.
      EXPECT_EQ(*result, testing::fakeBytes(3000));
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().mensagem, c.message);
    }
  }
}

TEST_F(PacoteWG, ADownloadPastItsTimeOutNamesTheCause) {
  // A 500 ms deadline against the /slow path makes the transport give up, and its own error text
  // follows the prefix.
  instalador.prazoDownload = 500ms;
  instalador.urlDownload = url("/slow");
  auto result = msiDoWireGuard(instalador);
  ASSERT_FALSE(result);
  const std::string prefix = "não consegui baixar o WireGuard: ";
  EXPECT_TRUE(result.error().mensagem.starts_with(prefix)) << result.error().mensagem;
  EXPECT_GT(result.error().mensagem.size(), prefix.size());
}

} // namespace
} // namespace rivanto
