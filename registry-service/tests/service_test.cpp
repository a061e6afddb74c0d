// The service's endpoints answered in process over the real SQLite storage, with a stand-in
// relay command that records every argument line it is given.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "base/crypto.h"
#include "base/filestore.h"
#include "base/json.h"
#include "base/text.h"
#include "service.h"
#include "sqlite_storage.h"
#include "support/temp_dir.h"

namespace rivanto::registro {
namespace {

using rivanto::testing::TempDir;

// Base64 of `bytes` copies of `fill`; 31 or 33 bytes make a key of the wrong size.
std::string chave(char fill, std::size_t bytes = 32) {
  return base64Encode(std::string(bytes, fill));
}

// Holds the status, the body decoded as JSON, and the whole reply for headers and raw text.
struct Resposta {
  int status = 0;
  Json body;
  HttpResponse raw;
};

class ServicoTest : public ::testing::Test {
protected:
  // Members start in declaration order, so dir exists before relayLog and storage use its path.
  TempDir dir;
  std::string relayLog = dir.path() + "/relay.log";
  std::unique_ptr<SqliteStorage> storage = abrir();

  // A failed open is reported as a test failure and leaves storage null.
  std::unique_ptr<SqliteStorage> abrir() {
    auto opened = SqliteStorage::abrir(dir.path() + "/dados");
    EXPECT_TRUE(opened) << opened.error().mensagem;
    return opened ? std::move(*opened) : nullptr;
  }

  // Two relays; "wdc" refuses every peer when told to.
  Config config(const std::string& rede = "10.66.0.0/24", bool wdcFalha = false) {
    // The fake relay program gets the log path before the wg arguments, and the same prefix serves
    // both relays.
    Json relay = Json::array({std::string(RIVANTO_REGISTRO_FAKES) + "/relay", relayLog});
    Json failing = relay;
    // Only wdc's prefix gets the extra argument, so sp still accepts its peer.
    if (wdcFalha) failing.push_back("falhar");
    Json text{{"rede", rede},
              {"servidores",
               {{{"id", "sp"},
                 {"endpoint", "192.0.2.10:51820"},
                 {"publicKey", chave('A')},
                 {"interface", "wg0"},
                 {"comando", relay}},
                {{"id", "wdc"},
                 {"endpoint", "192.0.2.30:51820"},
                 {"publicKey", chave('W')},
                 {"interface", "wg1"},
                 {"comando", failing}}}},
              {"oauth", {{"google", "g-id"}, {"discord", "d-id"}}}};
    auto parsed = parseConfig(encodeJson(text));
    EXPECT_TRUE(parsed) << parsed.error().mensagem;
    // A refused configuration fails the test and yields an empty Config.
    return parsed.value_or(Config{});
  }

  static Resposta chamar(const Servico& servico, const std::string& method, const std::string& path,
                         const std::string& body = "") {
    HttpRequest request{method, path, body, {}};
    // The call goes through atender, so routing, limits and method checks run as they do in the
    // service.
    HttpResponse raw = servico.atender(request);
    // Every reply, errors included, must be JSON.
    EXPECT_EQ(raw.contentType, "application/json");
    return {raw.status, decodeLenient(raw.body), raw};
  }

  static Resposta registrar(const Servico& servico, const std::string& key) {
    return chamar(servico, "POST", "/v1/registrar", encodeJson(Json{{"publicKey", key}}));
  }

  static std::string endereco(const Resposta& r) {
    std::string address;
    // Only an object body can hold servidores; anything else leaves the address empty.
    auto servers = r.body.is_object() ? r.body.find("servidores") : r.body.end();
    if (servers != r.body.end() && servers->is_array() && !servers->empty())
      readMember(servers->front(), "address", address);
    return address;
  }

  std::vector<std::string> relayCalls() const {
    // No log file means no relay was called; blank lines are dropped.
    std::vector<std::string> lines = splitLines(readFile(relayLog).value_or(""));
    std::erase(lines, "");
    return lines;
  }
};

TEST_F(ServicoTest, RegistrarRefusesAMissingOrBadKeyWithoutUsingAnAddress) {
  Servico servico(config(), *storage);
  // The bodies are: empty, no key, not JSON, an array, an empty key, a number, text that is not
  // base64 of 32 bytes, 31 bytes, 33 bytes, and the URL-safe alphabet.
  for (const std::string& body :
       {std::string(), std::string("{}"), std::string("not json"),
        std::string("[\"" + chave('k') + "\"]"), encodeJson(Json{{"publicKey", ""}}),
        encodeJson(Json{{"publicKey", 12}}), encodeJson(Json{{"publicKey", "abc"}}),
        encodeJson(Json{{"publicKey", chave('k', 31)}}),
        encodeJson(Json{{"publicKey", chave('k', 33)}}),
        encodeJson(Json{{"publicKey", base64UrlEncode(std::string(32, '\xfb'))}})}) {
    Resposta r = chamar(servico, "POST", "/v1/registrar", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_FALSE(r.body.value("error", std::string()).empty()) << body;
  }
  // No refused body may reach a relay.
  EXPECT_TRUE(relayCalls().empty());
  // The first accepted key still gets the lowest address, which shows that no refusal spent one.
  EXPECT_EQ(endereco(registrar(servico, chave('k'))), "10.66.0.2/32");
}

TEST_F(ServicoTest, TheSamePcKeepsItsAddressAndRepeatsTheSamePeerCommand) {
  Servico servico(config(), *storage);
  std::string a = chave('a'), b = chave('b');
  Resposta first = registrar(servico, a);
  ASSERT_EQ(first.status, 200) << first.raw.body;
  // Both relays appear in configuration order, each with its own key and endpoint and the same PC
  // address.
  EXPECT_EQ(first.body, Json::parse(R"({"servidores":[
      {"id":"sp","address":"10.66.0.2/32","publicKey":")" +
                                    chave('A') +
                                    R"(","endpoint":"192.0.2.10:51820"},
      {"id":"wdc","address":"10.66.0.2/32","publicKey":")" +
                                    chave('W') + R"(","endpoint":"192.0.2.30:51820"}]})"));
  EXPECT_EQ(endereco(registrar(servico, b)), "10.66.0.3/32");
  // A repeated key gets the same reply and runs the same peer commands again.
  Resposta again = registrar(servico, a);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(endereco(registrar(servico, chave('c'))), "10.66.0.4/32"); // no address was spent

  // There is one line per relay per registration, with wg0 before wg1, in request order.
  std::vector<std::string> expected{
      "wg set wg0 peer " + a + " allowed-ips 10.66.0.2/32",
      "wg set wg1 peer " + a + " allowed-ips 10.66.0.2/32",
      "wg set wg0 peer " + b + " allowed-ips 10.66.0.3/32",
      "wg set wg1 peer " + b + " allowed-ips 10.66.0.3/32",
      "wg set wg0 peer " + a + " allowed-ips 10.66.0.2/32",
      "wg set wg1 peer " + a + " allowed-ips 10.66.0.2/32",
  };
  expected.push_back("wg set wg0 peer " + chave('c') + " allowed-ips 10.66.0.4/32");
  expected.push_back("wg set wg1 peer " + chave('c') + " allowed-ips 10.66.0.4/32");
  EXPECT_EQ(relayCalls(), expected);
}

TEST_F(ServicoTest, ARelayThatRefusesIsReportedAndThePcKeepsItsAddressForTheRetry) {
  std::string a = chave('a');
  {
    // Scoped so that this Servico is gone before the working one uses the same storage.
    Servico failing(config("10.66.0.0/24", true), *storage);
    Resposta r = registrar(failing, a);
    EXPECT_EQ(r.status, 502);
    std::string error = r.body.value("error", std::string());
    EXPECT_NE(error.find("wdc"), std::string::npos) << error;
    // The relay's own output is carried into the error.
    EXPECT_NE(error.find("Unable to modify interface: No such device"), std::string::npos) << error;
  }
  Servico servico(config(), *storage);
  // The retry with working relays gives the address stored during the failure, and the next PC
  // gets the one after it.
  EXPECT_EQ(endereco(registrar(servico, a)), "10.66.0.2/32");
  EXPECT_EQ(endereco(registrar(servico, chave('b'))), "10.66.0.3/32");
}

TEST_F(ServicoTest, ARestartKeepsEveryPcAndItsAddress) {
  std::vector<std::string> keys{chave('a'), chave('b'), chave('c')};
  {
    Servico servico(config(), *storage);
    for (const auto& key : keys)
      ASSERT_EQ(registrar(servico, key).status, 200);
  }
  // Closes and reopens the database, as a restart would.
  storage.reset();
  storage = abrir();
  Servico servico(config(), *storage);
  // Asked in a different order, each key still gets its first address, so addresses come from the
  // table and not from the order of requests.
  EXPECT_EQ(endereco(registrar(servico, keys[2])), "10.66.0.4/32");
  EXPECT_EQ(endereco(registrar(servico, keys[0])), "10.66.0.2/32");
  EXPECT_EQ(endereco(registrar(servico, keys[1])), "10.66.0.3/32");
  // A new key continues after the highest address given before.
  EXPECT_EQ(endereco(registrar(servico, chave('d'))), "10.66.0.5/32");
}

TEST_F(ServicoTest, AFullNetworkAnswers503AndKnownPcsStillGetTheirAddress) {
  Servico servico(config("10.66.0.0/30"), *storage); // room for one PC
  EXPECT_EQ(endereco(registrar(servico, chave('a'))), "10.66.0.2/32");
  Resposta full = registrar(servico, chave('b'));
  // The second key finds no free address.
  EXPECT_EQ(full.status, 503);
  EXPECT_FALSE(full.body.value("error", std::string()).empty());
  // A known key is still answered from the table.
  EXPECT_EQ(endereco(registrar(servico, chave('a'))), "10.66.0.2/32");
}

TEST_F(ServicoTest, TheNewestPublicationIsTheVersion) {
  Servico servico(config(), *storage);
  Resposta none = chamar(servico, "GET", "/v1/versao");
  // With no publication yet, the answer is a 404 with a reason.
  EXPECT_EQ(none.status, 404);
  EXPECT_FALSE(none.body.value("error", std::string()).empty());

  ASSERT_TRUE(storage->publicar(
      {"1.0.0", "https://example.test/a.exe", std::string(64, 'a'), 100, "primeira"}));
  ASSERT_TRUE(storage->publicar(
      {"1.1.0", "https://example.test/b.exe", std::string(64, 'b'), 2048, "notas <b>"}));
  // Only the second, newer publication is answered, with its notes passed through as given.
  Resposta r = chamar(servico, "GET", "/v1/versao");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, Json::parse(R"({"versao":"1.1.0","url":"https://example.test/b.exe",
      "sha256":")" + std::string(64, 'b') +
                                R"(","tamanho":2048,"notas":"notas <b>"})"));
}

TEST_F(ServicoTest, TicketsAreStoredAsReceivedAndNumberedUpwards) {
  std::string first = R"({"id":"abc","tipo":"Conexão","pc":{"ramGB":16}})";
  std::string second = R"({ "id" : "def" })";
  {
    Servico servico(config(), *storage);
    for (const std::string& bad :
         {std::string(), std::string("[]"), std::string("\"x\""), std::string("{\"a\":")}) {
      Resposta r = chamar(servico, "POST", "/v1/chamados", bad);
      EXPECT_EQ(r.status, 400) << bad;
      EXPECT_FALSE(r.body.value("error", std::string()).empty());
    }
    // The first accepted ticket is number 1, so the refusals spent no number.
    EXPECT_EQ(chamar(servico, "POST", "/v1/chamados", first).body, Json::parse(R"({"numero":1})"));
  }
  storage.reset();
  storage = abrir();
  Servico servico(config(), *storage);
  // Numbering continues after the database is reopened.
  EXPECT_EQ(chamar(servico, "POST", "/v1/chamados", second).body, Json::parse(R"({"numero":2})"));

  sqlite3* db = nullptr;
  // A second, read-only connection reads the rows directly so the stored text can be compared
  // exactly.
  ASSERT_EQ(sqlite3_open_v2((dir.path() + "/dados/registro.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT numero, chamado FROM chamados ORDER BY numero", -1, &st, nullptr);
  std::vector<std::string> stored;
  while (sqlite3_step(st) == SQLITE_ROW)
    stored.push_back(std::to_string(sqlite3_column_int64(st, 0)) + " " +
                     reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  // The second ticket keeps its spaces, which shows it is stored as received and not re-encoded.
  EXPECT_EQ(stored, (std::vector<std::string>{"1 " + first, "2 " + second}));
}

TEST_F(ServicoTest, NoticesNewestFirstAndTheSignInProviders) {
  Servico servico(config(), *storage);
  // With no notice yet, the answer is an empty list, not an error.
  EXPECT_EQ(chamar(servico, "GET", "/v1/avisos").body, Json::parse(R"({"avisos":[]})"));
  ASSERT_TRUE(storage->avisar("n1", R"({"id":"n1","titulo":"Um","texto":"a"})"));
  ASSERT_TRUE(storage->avisar("n2", R"({"id":"n2","titulo":"Dois","texto":"b","nivel":"novo"})"));
  // Sending n1 again replaces it and moves it ahead of n2.
  ASSERT_TRUE(storage->avisar("n1", R"({"id":"n1","titulo":"Um corrigido","texto":"a"})"));
  EXPECT_EQ(chamar(servico, "GET", "/v1/avisos").body, Json::parse(R"({"avisos":[
      {"id":"n1","titulo":"Um corrigido","texto":"a"},
      {"id":"n2","titulo":"Dois","texto":"b","nivel":"novo"}]})"));

  Resposta planos = chamar(servico, "GET", "/v1/planos");
  EXPECT_EQ(planos.status, 200);
  // The configured providers come back with their client ids.
  EXPECT_EQ(planos.body, Json::parse(R"({"oauth":{"discord":"d-id","google":"g-id"}})"));
}

TEST_F(ServicoTest, UnknownPathsWrongMethodsAndLongBodiesAnswerWithAnError) {
  Servico servico(config(), *storage);
  struct Caso {
    std::string method, path, body;
    int status;
  } casos[] = {
      {"GET", "/v1/nada", "", 404},
      {"GET", "/", "", 404},
      {"GET", "/v1/registrar", "", 405},
      {"POST", "/v1/versao", "{}", 405},
      {"DELETE", "/v1/chamados", "", 405},
      {"POST", "/v1/registrar", std::string(limiteComum + 1, ' '), 413},
      {"POST", "/v1/chamados", std::string(limiteDoChamado + 1, ' '), 413},
  };
  // Each case must get its status and an error body.
  for (const auto& c : casos) {
    Resposta r = chamar(servico, c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_FALSE(r.body.value("error", std::string()).empty()) << c.method << " " << c.path;
  }
  // The 405 names the one accepted method.
  EXPECT_EQ(chamar(servico, "GET", "/v1/registrar").raw.headers,
            (std::vector<std::pair<std::string, std::string>>{{"Allow", "POST"}}));
  // Not even the oversized registration reached a relay.
  EXPECT_TRUE(relayCalls().empty());
}

} // namespace
} // namespace rivanto::registro
