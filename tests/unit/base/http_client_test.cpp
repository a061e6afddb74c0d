/*
 * Exercises the HTTP transport against a shared fake web server, over both plain HTTP and TLS with
 * a pinned certificate digest. The HttpClient fixture finds the server before each test, and each
 * request builds a fresh transport from newHttpTransport, with or without a pin, and runs one
 * roundTrip. Requests that must never leave carry a fresh tag in the query, so the server's count
 * of tagged requests shows whether anything reached it. Pure helpers, pin checking and URL
 * splitting, are tested without the server.
 */
#include "base/http_client.h"

#include <chrono>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/http_client_parts.h"
#include "base/text.h"
#include "support/fake_web_server.h"
#include "support/under_wine.h"

namespace rivanto {
namespace {

using testing::FakeWebServer;
using testing::freshTag;

// Only ASCII a to z change, so a hex digest such as "ab12" becomes "AB12"; this shows that pins
// are compared without regard to case.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Repeats "0123456789" and cuts to n, so n = 13 gives "0123456789012"; the tests expect the
// server's /bytes?n= reply to be this pattern.
std::string digits(std::size_t n) {
  std::string out;
  while (out.size() < n)
    out += "0123456789";
  out.resize(n);
  return out;
}

// Every test here talks to the fake server; without it they fail saying how to start it.
class HttpClient : public ::testing::Test {
protected:
  // A failed ASSERT here stops the test before its body runs, so no test touches an empty server
  // description.
  void SetUp() override {
    auto found = testing::fakeWebServer();
    ASSERT_TRUE(found) << testing::fakeWebServerHelp;
    server = *found;
  }

  // An empty TlsCheck means ordinary certificate verification, which refuses the server's
  // self-signed certificate; the 20 s timeout keeps a stuck server from hanging the test.
  Result<IncomingReply> get(const std::string& url, TlsCheck check = {}) {
    OutgoingRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(20);
    return newHttpTransport(std::move(check))->roundTrip(request);
  }

  // The host:port form that TLS and timeout error messages name.
  std::string tlsAuthority() const { return "127.0.0.1:" + std::to_string(server.tlsPort); }

  FakeWebServer server;
};

TEST_F(HttpClient, PinnedCertificateIsAcceptedInEitherCase) {
  for (const std::string& pin : {server.sha256, upper(server.sha256)}) {
    auto reply = get(server.tlsUrl("/ok"), {pin});
    ASSERT_TRUE(reply) << pin << ": " << reply.error().mensagem;
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, R"({"ok":true})");
  }
}

TEST_F(HttpClient, PinFailureSendsNothing) {
  struct Case {
    std::string path;
    bool tls;
    std::string pin;
    std::string error;
  };
  // A wrong digest over TLS, and a correct digest over plain HTTP, which has no certificate to
  // match, must both fail before the request is sent.
  std::vector<Case> cases = {
      {"/echo", true, sha256Hex("outro certificado"), "o certificado do registro não confere"},
      // Plain HTTP shows no certificate at all.
      {"/echo", false, server.sha256, "registro sem certificado"},
  };
  for (const auto& c : cases) {
    // A zero count for this tag proves the body and the Authorization header never reached the
    // server.
    std::string tag = freshTag();
    OutgoingRequest request;
    request.method = "POST";
    std::string path = c.path + "?tag=" + tag;
    request.url = c.tls ? server.tlsUrl(path) : server.plainUrl(path);
    request.headers = {{"Authorization", "Bearer segredo"}};
    request.body = "corpo";
    auto reply = newHttpTransport({c.pin})->roundTrip(request);
    ASSERT_FALSE(reply) << request.url;
    EXPECT_EQ(reply.error().mensagem, c.error);
    // Windows stops the request when the check closes its handle before it goes out; Wine's
    // WinHTTP sends it all the same (it reads no reply), so there the count cannot show it.
    if (!c.tls || !testing::underWine()) {
      EXPECT_EQ(server.requestsTagged(tag), 0) << request.url;
    }
  }
}

TEST_F(HttpClient, OrdinaryVerificationRefusesASelfSignedCertificate) {
  std::string tag = freshTag();
  // No pin is given, so verification falls back to the system's rules, which refuse the
  // self-signed certificate.
  auto reply = get(server.tlsUrl("/ok?tag=" + tag));
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().mensagem.starts_with("falha de TLS com " + tlsAuthority() + ": "))
      << reply.error().mensagem;
  EXPECT_EQ(server.requestsTagged(tag), 0);
}

// The pin is the SHA-256 hex of the DER bytes in either case; std::nullopt stands for a connection
// that showed no certificate.
TEST(HttpClientPin, ComparesTheDigestOfTheDerOnly) {
  std::string der = "bytes de um certificado";
  EXPECT_TRUE(checkCertificatePin(der, sha256Hex(der)));
  EXPECT_TRUE(checkCertificatePin(der, upper(sha256Hex(der))));
  auto other = checkCertificatePin(der, sha256Hex("outro"));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().mensagem, "o certificado do registro não confere");
  auto none = checkCertificatePin(std::nullopt, sha256Hex(der));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().mensagem, "registro sem certificado");
}

TEST_F(HttpClient, TimeOutEndsTheExchangeWithAnError) {
  struct Case {
    std::string url;
    TlsCheck check;
    std::string authority;
  };
  std::vector<Case> cases = {
      {server.plainUrl("/slow"), {}, "127.0.0.1:" + std::to_string(server.httpPort)},
      {server.tlsUrl("/slow"), {server.sha256}, tlsAuthority()},
  };
  for (const auto& c : cases) {
    OutgoingRequest request;
    request.url = c.url;
    // The error message writes this 1500 ms as "1,5 s", with a decimal comma.
    request.timeout = std::chrono::milliseconds(1500);
    auto started = std::chrono::steady_clock::now();
    auto reply = newHttpTransport(c.check)->roundTrip(request);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(reply) << c.url;
    EXPECT_EQ(reply.error().mensagem, c.authority + " não respondeu em 1,5 s");
    // The server holds the request for a minute: ending well before shows the deadline worked.
    EXPECT_LT(took, std::chrono::seconds(30)) << c.url;
  }
}

TEST_F(HttpClient, BodyIsReadUpToTheLimit) {
  struct Case {
    std::size_t size;
    bool over;
  };
  // Sizes of 999 and 1000 arrive whole; 1001 and 300000 are cut to 1000 bytes and set overLimit,
  // not an error.
  const std::size_t limit = 1000;
  for (bool tls : {false, true}) {
    for (auto [size, over] :
         {Case{999, false}, Case{1000, false}, Case{1001, true}, Case{300000, true}}) {
      std::string path = "/bytes?n=" + std::to_string(size);
      OutgoingRequest request;
      request.url = tls ? server.tlsUrl(path) : server.plainUrl(path);
      request.bodyLimit = limit;
      // An empty pin lets plain HTTP through, unlike a real pin on plain HTTP, which fails with
      // "registro sem certificado".
      auto reply = newHttpTransport({tls ? server.sha256 : ""})->roundTrip(request);
      ASSERT_TRUE(reply) << request.url << ": " << reply.error().mensagem;
      EXPECT_EQ(reply->overLimit, over) << request.url;
      EXPECT_EQ(reply->body, digits(std::min(size, limit))) << request.url;
    }
  }
}

TEST_F(HttpClient, OtherStatusesAreRepliesWithTheStandardStatusLine) {
  auto unauthorized = get(server.tlsUrl("/status/401"), {server.sha256});
  ASSERT_TRUE(unauthorized) << unauthorized.error().mensagem;
  EXPECT_EQ(unauthorized->status, 401);
  EXPECT_EQ(unauthorized->statusLine(), "401 Unauthorized"); // the server wrote "401 Quebrou"
  std::string error;
  // A 401 is still a reply with its JSON body readable, not a transport error.
  EXPECT_TRUE(readMember(decodeLenient(unauthorized->body), "error", error));
  EXPECT_EQ(error, "sessão expirada");

  auto failed = get(server.tlsUrl("/status/500"), {server.sha256});
  ASSERT_TRUE(failed) << failed.error().mensagem;
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, "");
  EXPECT_EQ(failed->statusLine(), "500 Internal Server Error");
}

TEST_F(HttpClient, MethodHeadersAndBodyReachTheServer) {
  for (bool tls : {false, true}) {
    OutgoingRequest request;
    request.method = "POST";
    request.url = tls ? server.tlsUrl("/echo?x=1") : server.plainUrl("/echo?x=1");
    request.headers = {{"Content-Type", "application/json"}, {"X-Versao", "0.9.7"}};
    request.body = R"({"publicKey":"chave"})";
    auto reply = newHttpTransport({tls ? server.sha256 : ""})->roundTrip(request);
    ASSERT_TRUE(reply) << request.url << ": " << reply.error().mensagem;
    EXPECT_EQ(reply->status, 200);
    // The header lookup takes a lowercase name for a header the server sent as X-Versao, so lookup
    // ignores case.
    EXPECT_EQ(reply->header("x-versao"), "0.9.7");

    Json echoed = decodeLenient(reply->body);
    EXPECT_EQ(echoed.value("method", ""), "POST");
    EXPECT_EQ(echoed.value("path", ""), "/echo?x=1");
    EXPECT_EQ(echoed.value("body", ""), request.body);
    std::map<std::string, std::string> seen;
    // Names are lowercased because the server may report them in any case; Content-Length and Host
    // are checked even though the request set neither, so the transport adds them.
    for (const auto& pair : echoed["headers"])
      seen[toLowerAscii(pair[0].get<std::string>())] = pair[1].get<std::string>();
    EXPECT_EQ(seen["content-type"], "application/json");
    EXPECT_EQ(seen["x-versao"], "0.9.7");
    EXPECT_EQ(seen["content-length"], std::to_string(request.body.size()));
    int port = tls ? server.tlsPort : server.httpPort;
    EXPECT_EQ(seen["host"], "127.0.0.1:" + std::to_string(port));
  }
}

TEST_F(HttpClient, BodyStreamsToTheCallerInPieces) {
  std::string received;
  int pieces = 0;
  OutgoingRequest request;
  request.url = server.tlsUrl("/bytes?n=200000");
  // The 1 MiB limit sits well above the 200000 bytes sent, so overLimit stays false. With onBody
  // set, the body goes to the callback in more than one piece and reply->body stays empty.
  request.bodyLimit = 1 << 20;
  request.onBody = [&](std::string_view piece) -> Result<> {
    received += piece;
    ++pieces;
    return {};
  };
  auto reply = newHttpTransport({server.sha256})->roundTrip(request);
  ASSERT_TRUE(reply) << reply.error().mensagem;
  EXPECT_EQ(received, digits(200000));
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(reply->body, "");
  EXPECT_FALSE(reply->overLimit);

  // An error from the callback ends the exchange, and roundTrip returns that same message.
  request.onBody = [](std::string_view) -> Result<> { return falha("disco cheio"); };
  auto refused = newHttpTransport({server.sha256})->roundTrip(request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().mensagem, "disco cheio");
}

TEST_F(HttpClient, AHeaderValueCannotAddAHeaderOfItsOwn) {
  std::string tag = freshTag();
  OutgoingRequest request;
  request.url = server.plainUrl("/echo?tag=" + tag);
  // The CRLF would start a second header line; the value is refused before sending, and the zero
  // tag count shows nothing went out.
  request.headers = {{"X-Versao", "0.9.7\r\nX-Intruso: 1"}};
  auto reply = newHttpTransport()->roundTrip(request);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().mensagem, "valor inválido no cabeçalho HTTP X-Versao");
  EXPECT_EQ(server.requestsTagged(tag), 0);
}

TEST(HttpClientTransport, NoListenerIsAConnectionFailure) {
  OutgoingRequest request;
  // Port 1 on loopback has no listener, so the connection is refused.
  request.url = "http://127.0.0.1:1/ok";
  auto reply = newHttpTransport()->roundTrip(request);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().mensagem, "não foi possível conectar a 127.0.0.1:1");
}

TEST(HttpClientUrl, SplitsTheUrlsTheClientTakes) {
  struct Case {
    std::string url;
    bool ok = false;
    bool tls = false;
    std::string host = {};
    int port = 0;
    std::string target = {};
  };
  // Accepted: the scheme in any case, the default ports 80 and 443, an empty path read as "/", a
  // fragment dropped while the query is kept, and IPv6 brackets stripped. Rejected: other schemes,
  // user info, port 0, ports above 65535, an empty port, an empty host, an unclosed bracket and a
  // space in the path.
  std::vector<Case> cases = {
      {"https://registro.example:24821/v1/versao", true, true, "registro.example", 24821,
       "/v1/versao"},
      {"HTTP://Exemplo.com", true, false, "Exemplo.com", 80, "/"},
      {"https://exemplo.com?q=1#frag", true, true, "exemplo.com", 443, "/?q=1"},
      {"http://[::1]:8080/a", true, false, "::1", 8080, "/a"},
      {"http://10.0.0.1/", true, false, "10.0.0.1", 80, "/"},
      {"ftp://exemplo.com/", false},
      {"https://user@exemplo.com/", false},
      {"https://exemplo.com:0/", false},
      {"https://exemplo.com:70000/", false},
      {"https://exemplo.com:/", false},
      {"https://:443/", false},
      {"https://[::1/", false},
      {"https://exemplo.com/a b", false},
  };
  for (const auto& c : cases) {
    auto parsed = parseClientUrl(c.url);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.url;
    // Every rejection gives the same message with the whole URL, whatever part failed.
    if (!c.ok) {
      EXPECT_EQ(parsed.error().mensagem, "endereço inválido: " + c.url);
      continue;
    }
    EXPECT_EQ(parsed->tls, c.tls) << c.url;
    EXPECT_EQ(parsed->host, c.host) << c.url;
    EXPECT_EQ(parsed->port, c.port) << c.url;
    EXPECT_EQ(parsed->target, c.target) << c.url;
  }
}

} // namespace
} // namespace rivanto
