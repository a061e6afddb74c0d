#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/filestore.h"
#include "base/json.h"
#include "base/process.h"
#include "integration/rivanto_process.h"
#include "integration/versao_trocada.h"
#include "registry/identidade.h"
#include "support/temp_dir.h"
#include "update/instalar.h"

namespace rivanto::testing {
namespace {

namespace fs = std::filesystem;

// One public key for each relay, matched by index with the ids and hosts in SetUp; the third one
// is expected in wdc.conf.
const char* relayKeys[] = {
    "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo=",
    "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08="};

// The real rivanto-registro on the loopback address the build pins, with the build's own
// certificate, and relays whose "wg set" goes to a recording stand-in.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("RIVANTO_OFFLINE") == nullptr)
      GTEST_SKIP() << "needs a network namespace of its own (run through tools/offline)";
    if (std::string(REGISTRY_TEST_IDENTITY).empty())
      GTEST_SKIP() << "this build pins no local registry";
    // The service gets the build's certificate and key before it starts, so the program can reach
    // it over TLS.
    for (const char* file : {"tls.crt", "tls.key"})
      fs::copy_file(fs::path(REGISTRY_TEST_IDENTITY) / file, fs::path(service.path()) / file);
    Json relays = Json::array();
    const char* ids[] = {"sp", "sp2", "wdc"};
    const char* hosts[] = {"192.0.2.10", "192.0.2.20", "192.0.2.30"};
    for (int i = 0; i < 3; ++i)
      relays.push_back({{"id", ids[i]},
                        {"endpoint", std::string(hosts[i]) + ":24820"},
                        {"publicKey", relayKeys[i]},
                        {"interface", "wg0"},
                        {"comando", Json::array({RELAY_FAKE, relayLog})}});
    std::string config = service.path() + "/config.json";
    FILE* out = std::fopen(config.c_str(), "w");
    std::fputs(Json{{"rede", "10.66.0.0/24"}, {"servidores", relays}}.dump().c_str(), out);
    std::fclose(out);
    // The service is only known to be up once a raw connection to its port succeeds, so the tests
    // never race its listener.
    auto started = startDetached(REGISTRO_BIN, {"servir", "--dados", service.path(), "--endereco",
                                                "127.0.0.1:24821", "--config", config});
    ASSERT_TRUE(started) << started.error().mensagem;
    registro = static_cast<pid_t>(*started);
    ASSERT_TRUE(waitFor([] { return RawConnection("127.0.0.1:24821").connected(); }));
  }
  // The service is stopped only if it was started, and waitpid reaps it before the temporary
  // folders go away.
  void TearDown() override {
    if (registro > 0) {
      ::kill(registro, SIGTERM);
      ::waitpid(registro, nullptr, 0);
    }
  }

  TempDir service, data;
  // Built from service's path, so service must stay declared above it.
  std::string relayLog = service.path() + "/relay.log";
  pid_t registro = -1;
};

TEST_F(Registry, AFirstStartRegistersThePcAndStoresEveryRelay) {
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  Json s;
  // Polls the state route until registration reports "pronto"; on timeout, the last registration
  // state is printed.
  ASSERT_TRUE(waitFor([&] {
    s = Json::parse(rivanto.get("/api/state").body);
    return s["registro"]["estado"] == "pronto";
  })) << s["registro"].dump();
  for (const Json& server : s["servers"])
    EXPECT_EQ(server["imported"], true) << server["id"];

  std::string key = readText(data.path() + "/ZUVEL/identidade.key");
  // The first 44 characters are the private key, the length of a 32-byte key in base64.
  ASSERT_EQ(key.size(), 45u);
  std::string publica = *chavePublica(key.substr(0, 44));
  std::string conf = readText(data.path() + "/ZUVEL/servers/wdc.conf");
  EXPECT_EQ(conf, "[Interface]\nPrivateKey = " + key.substr(0, 44) +
                      "\nAddress = 10.66.0.2/32\n\n[Peer]\nPublicKey = " + relayKeys[2] +
                      "\nEndpoint = 192.0.2.30:24820\nAllowedIPs = 0.0.0.0/0\n"
                      "PersistentKeepalive = 25\n");
  // One line for each of the three relays, all with the same public key and address.
  EXPECT_EQ(readText(relayLog), "wg set wg0 peer " + publica + " allowed-ips 10.66.0.2/32\n" +
                                    "wg set wg0 peer " + publica + " allowed-ips 10.66.0.2/32\n" +
                                    "wg set wg0 peer " + publica + " allowed-ips 10.66.0.2/32\n");
  EXPECT_NE(readText(data.path() + "/ZUVEL/zuvel.log").find("registro: chaves novas para 3"),
            std::string::npos);
}

// The whole update: the registry publishes a newer build served over HTTPS on loopback; the
// running program finds it, downloads and verifies it, swaps itself and restarts as it.
TEST_F(Registry, APublishedNewerBuildIsDownloadedInstalledAndConfirmed) {
  TempDir bin, site;
  std::string exe = bin.path() + "/rivanto";
  // The program runs from a copy, so the update replaces the copy and not the build's own file.
  ASSERT_TRUE(copiarArquivo(RIVANTO_BIN, exe));
  std::string nova = buildComVersao("0.9.8");
  ASSERT_TRUE(writeFileAtomic(site.path() + "/Rivanto-0.9.8", nova));
  std::string info = site.path() + "/servidor.json";
  // The download server writes its port and certificate to servidor.json, so the test waits for
  // that file before reading them.
  auto servidor = startDetached("/usr/bin/python3", {DOWNLOAD_SERVER, site.path(), info});
  ASSERT_TRUE(servidor) << servidor.error().mensagem;
  ASSERT_TRUE(waitFor([&] { return fileExists(info); }));
  Json download = Json::parse(readText(info));
  std::string url =
      "https://127.0.0.1:" + std::to_string(download["port"].get<int>()) + "/Rivanto-0.9.8";
  // The hash and size are those of the exact bytes served, so the program can check the download
  // against them.
  Execucao publicada =
      runHidden(REGISTRO_BIN, {"publicar", "--dados", service.path(), "--versao", "0.9.8", "--url",
                               url, "--sha256", sha256Hex(nova), "--tamanho",
                               std::to_string(nova.size()), "--notas", "Mais rápido"});
  ASSERT_TRUE(publicada.ok()) << publicada.saida;

  std::string log = data.path() + "/ZUVEL/zuvel.log";
  {
    // SSL_CERT_FILE points at the download server's certificate, so HTTPS on loopback is accepted.
    RivantoProcess antiga(data.path(), {{"SSL_CERT_FILE", download["cert"].get<std::string>()}}, {},
                          {exe});
    ASSERT_TRUE(antiga.started()) << antiga.output();
    // The old version must exit within 60 seconds once it has found and installed the update; on
    // timeout, the log is printed.
    EXPECT_TRUE(waitFor([&] { return !antiga.running(); }, std::chrono::seconds(60)))
        << readText(log);
    // Ended, by itself or by the new version, which ends other copies still closing at its start.
    antiga.wait();
  }
  // The new version's own start, after the old one's lines.
  auto daNova = [&] {
    std::string texto = readText(log);
    auto at = texto.find(" atualizado para 0.9.8\n");
    return at == std::string::npos ? std::string() : texto.substr(at);
  };
  ASSERT_TRUE(waitFor([&] { return !ultimaInterface(daNova()).empty(); })) << readText(log);
  EXPECT_NE(readText(log).find(" atualização: abri a versão 0.9.8, fechando a 0.9.7\n"),
            std::string::npos);
  // The file on disk now holds exactly the published build.
  EXPECT_EQ(conteudo(exe), nova);
  // Stops the new version and the download server, which outlive the test otherwise.
  encerrar(ultimaInterface(daNova()), exe);
  ::kill(static_cast<pid_t>(*servidor), SIGTERM);
}

} // namespace
} // namespace rivanto::testing
