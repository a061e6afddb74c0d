/*
 * Tests of chamarRegistro, the one call to the registry. It refuses when the target has no
 * certificate; otherwise it gets a transport from the target's factory with a TLS check pinned to
 * the lower-cased certificate hash. It sends JSON with the version and PC-key headers and an
 * optional bearer token. The reply becomes parsed JSON, or an error whose status is the HTTP
 * status for refusals and 0 otherwise. ComVersao's header copy and the joining of base and path
 * are checked as well.
 */
#include "registry/cliente.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "registry/identidade.h"
#include "support/data_dir.h"
#include "support/fake_transport.h"

namespace rivanto {
namespace {

using testing::DataDir;
using testing::FakeTransport;

struct ClienteTest : ::testing::Test {
  DataDir data;
  std::shared_ptr<FakeTransport> fake = std::make_shared<FakeTransport>();
  // The base ends in two slashes and the pin is upper case, which exercises both normalisations.
  // The factory records every TlsCheck it receives.
  RegistroAlvo alvo{"https://registro.test:24821//", std::string(64, 'A'), [this](TlsCheck check) {
                      fake->checks.push_back(check);
                      return fake;
                    }};

  static std::string header(const OutgoingRequest& r, std::string_view name) {
    return headerValue(r.headers, name);
  }
  // Counting names case-insensitively catches a header added twice under different capitalisation.
  static int count(const OutgoingRequest& r, std::string_view name) {
    int n = 0;
    for (const auto& h : r.headers)
      n += equalsIgnoreCaseAscii(h.first, name);
    return n;
  }
};

TEST_F(ClienteTest, WithoutACertificateNothingIsSent) {
  alvo.certificado.clear();
  auto result = chamarRegistro(alvo, "GET", "/v1/planos", "", std::nullopt, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().msg, "o registro Rivanto está desligado nesta versão");
  // Status 0 marks an error raised without any HTTP answer.
  EXPECT_EQ(result.error().status, 0);
  EXPECT_TRUE(fake->sent().empty());
  // The refusal happens before the transport factory is called at all.
  EXPECT_TRUE(fake->checks.empty());
}

TEST_F(ClienteTest, AGetWithoutTokenCarriesTheVersionThePcAndTheJsonType) {
  fake->answer(200, R"({"oauth":{"google":"id-g"}})");
  Json answer;
  ASSERT_TRUE(chamarRegistro(alvo, "GET", "/v1/planos", "", std::nullopt, &answer));
  EXPECT_EQ(answer["oauth"]["google"], "id-g");

  ASSERT_EQ(fake->sent().size(), 1u);
  OutgoingRequest r = fake->sent().at(0);
  EXPECT_EQ(r.method, "GET");
  // The two trailing slashes of the base are trimmed before "/v1/planos" is appended.
  EXPECT_EQ(r.url, "https://registro.test:24821/v1/planos");
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(header(r, "Content-Type"), "application/json");
  EXPECT_EQ(header(r, "X-Versao"), "0.9.7");
  EXPECT_EQ(count(r, "X-Versao"), 1);
  EXPECT_EQ(count(r, "Authorization"), 0);
  auto chave = chaveDoPC();
  ASSERT_TRUE(chave);
  EXPECT_EQ(header(r, "X-PC"), chave->publica);
  EXPECT_EQ(r.timeout, std::chrono::seconds(12));
  ASSERT_EQ(fake->checks.size(), 1u);
  // The pin reaches the TLS check lower-cased: 64 'A' becomes 64 'a'.
  EXPECT_EQ(fake->checks[0].pinSha256, std::string(64, 'a'));
}

TEST_F(ClienteTest, APostWithTokenSendsTheBearerAndTheBody) {
  fake->answer(200, "{}");
  ASSERT_TRUE(chamarRegistro(alvo, "POST", "/v1/conta/novidades", "tok-1",
                             Json{{"novidades", true}}, nullptr));
  OutgoingRequest r = fake->sent().at(0);
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(header(r, "Authorization"), "Bearer tok-1");
  EXPECT_EQ(r.body, R"({"novidades":true})");
}

TEST_F(ClienteTest, AnswersBecomeResultsOrErrors) {
  struct Case {
    const char* name;
    std::optional<IncomingReply> reply; // nothing: the transport fails
    int status;
    std::string msg;
  };
  // An HTTP error keeps its status, with the message taken from a non-empty "error" field or else
  // the status line. A success that does not parse, or that was cut at the size limit (last field
  // true), gets status 0. A transport failure's own text is replaced by a fixed connection
  // message.
  std::vector<Case> cases = {
      {"error text", IncomingReply{401, {}, R"({"error":"sessão expirada"})", false}, 401,
       "sessão expirada"},
      {"empty body", IncomingReply{500, {}, "", false}, 500, "500 Internal Server Error"},
      {"empty error text", IncomingReply{403, {}, R"({"error":""})", false}, 403, "403 Forbidden"},
      {"not json", IncomingReply{404, {}, "<html>", false}, 404, "404 Not Found"},
      {"success not json", IncomingReply{200, {}, "<html>", false}, 0,
       "resposta do registro inválida"},
      {"success over limit", IncomingReply{200, {}, "{\"a\":\"", true}, 0,
       "resposta do registro grande demais"},
      {"no connection", std::nullopt, 0, "sem conexão com o Rivanto; confira a internet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply)
      fake->answers.push_back(*c.reply);
    else
      fake->fail("o certificado do registro não confere");
    Json answer;
    auto result = chamarRegistro(alvo, "GET", "/v1/conta", "t", std::nullopt, &answer);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status, c.status);
    EXPECT_EQ(result.error().msg, c.msg);
  }
}

TEST_F(ClienteTest, ComVersaoSetsTheHeaderOnACopy) {
  auto versioned = ComVersao(fake);
  fake->answer(200, "");
  OutgoingRequest request;
  request.url = "https://r/v1/versao";
  request.headers = {{"x-versao", "0.0.1"}};
  ASSERT_TRUE(versioned.roundTrip(request));
  // ComVersao works on a copy. The caller keeps its lower-case header, while the sent copy has
  // exactly one X-Versao, replaced with the client's own version.
  EXPECT_EQ(request.headers.size(), 1u); // the caller's request is left as it was
  OutgoingRequest sent = fake->sent().at(0);
  EXPECT_EQ(count(sent, "X-Versao"), 1);
  EXPECT_EQ(header(sent, "X-Versao"), "0.9.7");
}

TEST(EnderecoDoRegistro, TrailingSlashesOfTheBaseAreTrimmed) {
  // Any number of trailing slashes on the base collapses into the single slash of the path.
  for (const char* base : {"https://r:24821", "https://r:24821/", "https://r:24821///"})
    EXPECT_EQ(enderecoDoRegistro(base, "/v1/versao"), "https://r:24821/v1/versao") << base;
}

} // namespace
} // namespace rivanto
