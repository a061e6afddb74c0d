/*
 * Tests of requesting relay access. pedirAcesso posts the PC's public key to the registry and
 * turns each granted server from the catalogue into a stored tunnel configuration built with the
 * PC's private key. servidoresSemChave reports the catalogue ids whose stored configuration is
 * missing or carries another key, and pedirAcesso asks only while that list is non-empty.
 * AcessoTest calls through a ClienteRegistro whose fake transport is wrapped by ComVersao.
 * RegistroLoopTest runs App::registroLoop against an Ambiente whose registry target hands out the
 * same fake, then reads the state it left in app.registro. Within a test, the PC key and stored
 * configurations persist in the DataDir between calls.
 */
#include "registry/acesso.h"

#include <gtest/gtest.h>

#include "base/filestore.h"
#include "base/text.h"
#include "core/app.h"
#include "registry/identidade.h"
#include "support/data_dir.h"
#include "support/fake_transport.h"
#include "support/wait.h"
#include "tunnel/conf.h"
#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

using testing::DataDir;
using testing::FakeTransport;

// Each granted server carries this relay key, and stored configurations must hold it verbatim as
// the peer key.
const char* relayKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

std::string grant(const std::vector<std::string>& ids) {
  Json servidores = Json::array();
  int n = 2;
  for (const auto& id : ids)
    servidores.push_back({{"id", id},
                          {"address", "10.66.0." + std::to_string(n++) + "/32"},
                          {"publicKey", relayKey},
                          {"endpoint", "192.0.2.20:24820"}});
  return encodeJson(Json{{"servidores", servidores}});
}

struct AcessoTest : ::testing::Test {
  DataDir data;
  std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
  // ComVersao sets X-Versao on every request this client sends.
  ClienteRegistro cliente{std::make_shared<ComVersao>(fake), std::chrono::seconds(15)};

  std::string privada() { return chaveDoPC().value().privada; }
  static std::string storedConf(const std::string& id) {
    return readFile(serverConfPath(id)).value_or("<none>");
  }
};

TEST_F(AcessoTest, EveryConfigurationIdIsLackingOnceInCatalogueOrder) {
  // With an empty data directory, every catalogue id lacks a configuration, each listed once.
  EXPECT_EQ(servidoresSemChave(), (std::vector<std::string>{"sp", "sp2", "wdc"}));
}

TEST_F(AcessoTest, GrantedServersAreStoredAsConfigurations) {
  // "desconhecido" is not in the catalogue, so no configuration is stored for it (checked further
  // down).
  fake->answer(200, grant({"sp", "sp2", "wdc", "desconhecido"}));
  ASSERT_TRUE(pedirAcesso(cliente, "https://r:24821/"));

  OutgoingRequest r = fake->sent().at(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, "https://r:24821/v1/registrar");
  EXPECT_EQ(r.body, encodeJson(Json{{"publicKey", chaveDoPC()->publica}}));
  EXPECT_EQ(headerValue(r.headers, "Content-Type"), "application/json");
  EXPECT_EQ(headerValue(r.headers, "X-Versao"), "0.9.7");
  // This request identifies the PC by the key in its body only: there is no X-PC and no bearer
  // token.
  EXPECT_EQ(headerValue(r.headers, "X-PC"), "");
  EXPECT_EQ(headerValue(r.headers, "Authorization"), "");

  // [Interface] holds the PC's private key and the granted address. [Peer] holds the relay key and
  // endpoint, routes all IPv4 through the tunnel and keeps the link alive every 25 seconds.
  EXPECT_EQ(storedConf("sp"), "[Interface]\nPrivateKey = " + privada() +
                                  "\nAddress = 10.66.0.2/32\n\n[Peer]\nPublicKey = " + relayKey +
                                  "\nEndpoint = 192.0.2.20:24820\nAllowedIPs = 0.0.0.0/0\n"
                                  "PersistentKeepalive = 25\n");
  EXPECT_TRUE(servidoresSemChave().empty());
  EXPECT_EQ(storedConf("desconhecido"), "<none>");
  // Nothing lacks any more: no second request.
  ASSERT_TRUE(pedirAcesso(cliente, "https://r:24821"));
  EXPECT_EQ(fake->sent().size(), 1u);
}

TEST_F(AcessoTest, AUsableConfigurationIsKeptAndAnotherKeysIsReplaced) {
  // This configuration carries this PC's key, so it counts as usable despite another address and
  // endpoint and no keepalive.
  std::string mine = "[Interface]\nPrivateKey = " + privada() +
                     "\nAddress = 10.9.9.9/32\n\n[Peer]\nPublicKey = " + relayKey +
                     "\nEndpoint = 203.0.113.1:51820\nAllowedIPs = 0.0.0.0/0\n";
  ASSERT_TRUE(saveServerConf("sp", mine));
  ASSERT_TRUE(saveServerConf("wdc", testing::validConf())); // another PC's key
  // sp is usable; wdc holds another PC's key, so it still lacks one.
  EXPECT_EQ(servidoresSemChave(), (std::vector<std::string>{"sp2", "wdc"}));

  fake->answer(200, grant({"sp", "sp2", "wdc"}));
  ASSERT_TRUE(pedirAcesso(cliente, "https://r:24821"));
  EXPECT_EQ(storedConf("sp"), mine);
  // sp is kept verbatim while wdc is rewritten with this PC's key.
  EXPECT_NE(storedConf("wdc").find("PrivateKey = " + privada()), std::string::npos);
}

TEST_F(AcessoTest, FailuresSayWhatWentWrong) {
  struct Case {
    const char* name;
    std::optional<IncomingReply> reply;
    std::string error;
  };
  // A transport failure is prefixed with the registry's name. A refusal quotes the "error" field
  // or else the status line. A granted server missing fields fails the whole call, naming its id.
  std::vector<Case> cases = {
      {"no connection", std::nullopt,
       "não consegui falar com o registro Rivanto: conexão recusada"},
      {"refused with text", IncomingReply{403, {}, R"({"error":"PC bloqueado"})", false},
       "o registro recusou: PC bloqueado"},
      {"refused without text", IncomingReply{503, {}, "", false},
       "o registro recusou: 503 Service Unavailable"},
      {"bad configuration",
       IncomingReply{200, {}, R"({"servidores":[{"id":"sp","address":"10.66.0.2/32"}]})", false},
       "chave do servidor sp: configuração incompleta: faltam PrivateKey, Address, PublicKey ou "
       "Endpoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply)
      fake->answers.push_back(*c.reply);
    else
      fake->fail("conexão recusada");
    auto result = pedirAcesso(cliente, "https://r:24821");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().mensagem, c.error);
  }
  // None of the failures stored anything, so all three ids still lack a configuration.
  EXPECT_EQ(servidoresSemChave().size(), 3u);
}

struct RegistroLoopTest : ::testing::Test {
  DataDir data;
  testing::FakeWorld world;
  std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();

  // An empty certificate means the registry is switched off, as in the first loop test.
  Ambiente ambiente(std::string certificado) {
    Ambiente a = world.ambiente();
    a.registro =
        RegistroAlvo{"https://r:24821", std::move(certificado), [this](TlsCheck) { return fake; }};
    return a;
  }
  // The lock is taken because registroLoop writes app.registro, in one test from another thread.
  static Registro registro(App& app) {
    std::lock_guard lock(app.mu);
    return app.registro;
  }
};

TEST_F(RegistroLoopTest, WithoutARegistryTheStateIsOffAndNothingIsAsked) {
  App app(ambiente(""));
  app.registroLoop();
  EXPECT_EQ(registro(app).Estado, "desligado");
  EXPECT_TRUE(fake->sent().empty());
}

TEST_F(RegistroLoopTest, NothingLackingGoesStraightToReady) {
  fake->answer(200, grant({"sp", "sp2", "wdc"}));
  // Every configuration is stored beforehand through a direct call, so the loop finds nothing
  // lacking and sends nothing.
  ASSERT_TRUE(pedirAcesso(ClienteRegistro{fake}, "https://r"));
  App app(ambiente("ab"));
  app.registroLoop();
  EXPECT_EQ(registro(app).Estado, "pronto");
  EXPECT_EQ(fake->sent().size(), 1u);
}

TEST_F(RegistroLoopTest, AFailureIsShownAndRetriedUntilGranted) {
  fake->answer(403, R"({"error":"PC bloqueado"})");
  fake->answer(200, grant({"sp", "sp2", "wdc"}));
  Ambiente a = ambiente("ab");
  // A 1 ms wait makes the retry after the 403 come at once.
  a.esperaRegistro = std::chrono::milliseconds(1);
  App app(std::move(a));
  app.registroLoop();
  EXPECT_EQ(registro(app).Estado, "pronto");
  EXPECT_EQ(registro(app).Erro, "");
  EXPECT_EQ(fake->sent().size(), 2u);
  EXPECT_TRUE(servidoresSemChave().empty());
}

TEST_F(RegistroLoopTest, StoppingDuringTheWaitLeavesTheError) {
  fake->answer(403, R"({"error":"PC bloqueado"})");
  App app(ambiente("ab"));
  std::jthread loop([&] { app.registroLoop(); });
  // With the default wait, the loop sits between attempts, and shutdown() must end that wait
  // without a second request.
  ASSERT_TRUE(testing::waitFor([&] { return registro(app).Estado == "erro"; }));
  EXPECT_EQ(registro(app).Erro, "o registro recusou: PC bloqueado");
  app.shutdown();
  loop.join();
  EXPECT_EQ(registro(app).Estado, "erro");
  EXPECT_EQ(fake->sent().size(), 1u);
}

} // namespace
} // namespace rivanto
