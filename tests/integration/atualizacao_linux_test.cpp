// Self-update with real executables: a copy of rivanto finds a verified newer build waiting at
// start, swaps itself for it and ends; the new build confirms itself, or a bad one is rolled back.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/filestore.h"
#include "base/json.h"
#include "base/text.h"
#include "integration/rivanto_process.h"
#include "integration/versao_trocada.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "update/instalar.h"

namespace rivanto::testing {
namespace {

namespace fs = std::filesystem;

class Atualizacao : public ::testing::Test {
protected:
  Atualizacao() {
    exe = joinPath(bin.path(), "rivanto");
    EXPECT_TRUE(copiarArquivo(RIVANTO_BIN, exe));
    EXPECT_TRUE(makePrivateDirs(pasta()));
  }
  // The new version runs detached: it is asked to end through its own API.
  ~Atualizacao() override { encerrar(ultimaInterface(), exe); }

  std::string zuvel() const { return joinPath(data.path(), "ZUVEL"); }
  std::string pasta() const { return joinPath(zuvel(), "atualizacao"); }
  std::string log() const { return readText(joinPath(zuvel(), "zuvel.log")); }
  bool noLog(const std::string& linha) const {
    return log().find(" " + linha + "\n") != std::string::npos;
  }
  std::string ultimaInterface() const { return testing::ultimaInterface(log()); }
  // A verified download with its description, as the update task leaves it.
  std::string oferecer(const std::string& publicada, const std::string& conteudo) {
    std::string arquivo = joinPath(pasta(), "Rivanto-" + publicada + ".exe");
    std::string sha = sha256Hex(conteudo);
    EXPECT_TRUE(writeFileAtomic(arquivo, conteudo));
    EXPECT_TRUE(
        writeFileAtomic(arquivo + ".json", encodeJson({{"versao", publicada},
                                                       {"url", "https://dl.invalid/rivanto"},
                                                       {"sha256", sha},
                                                       {"tamanho", conteudo.size()}})));
    return sha;
  }
  std::unique_ptr<RivantoProcess> abrir() {
    return std::make_unique<RivantoProcess>(data.path(), std::map<std::string, std::string>{},
                                            std::map<std::string, std::string>{},
                                            std::vector<std::string>{exe, "--minimizado"});
  }

  TempDir data, bin;
  std::string exe;
};

TEST_F(Atualizacao, AWaitingNewerBuildReplacesTheProgramWhichRestartsAsItAndConfirms) {
  std::string nova = buildComVersao("0.9.8");
  oferecer("0.9.8", nova);
  auto antiga = abrir();
  EXPECT_FALSE(antiga->started()) << "the old version hands over before serving";
  // Ended, by itself or by the new version, which ends other copies still closing at its start.
  antiga->wait();

  ASSERT_TRUE(waitFor([&] { return noLog("atualizado para 0.9.8"); })) << log();
  EXPECT_TRUE(noLog("atualização: abri a versão 0.9.8, fechando a 0.9.7")) << log();
  ASSERT_TRUE(waitFor([&] { return !ultimaInterface().empty(); })) << log();
  EXPECT_EQ(conteudo(exe), nova);
  EXPECT_TRUE(waitFor([&] { return !fileExists(exe + ".old"); }));
  auto pid = processoDe(exe);
  ASSERT_TRUE(pid);
  EXPECT_EQ(argumentosDe(*pid), (std::vector<std::string>{exe, "--minimizado"}));
  // Its own download is older than it now: gone, and nothing is left to apply.
  EXPECT_FALSE(fileExists(joinPath(pasta(), "Rivanto-0.9.8.exe")));
  EXPECT_FALSE(fileExists(joinPath(pasta(), "aplicando.json")));
}

TEST_F(Atualizacao, ABuildThatCannotStartIsRolledBackAndTheOldOneGoesOn) {
  std::string original = conteudo(exe);
  oferecer("0.9.8", "isto não é um programa");
  auto antiga = abrir();
  ASSERT_TRUE(antiga->started()) << log();
  EXPECT_NE(log().find(" atualização: não consegui abrir a versão nova: "), std::string::npos)
      << log();
  EXPECT_EQ(conteudo(exe), original);
  EXPECT_FALSE(fileExists(exe + ".old"));
  EXPECT_FALSE(fileExists(exe + ".novo"));
  EXPECT_FALSE(fileExists(joinPath(pasta(), "aplicando.json")));
  EXPECT_EQ(antiga->get("/api/state").status, 200);
}

TEST_F(Atualizacao, ABuildThatStartsAsAnotherVersionIsRefusedForGood) {
  std::string sha = oferecer("1.0.0", buildComVersao("0.9.8"));
  auto antiga = abrir();
  // Ended, by itself or by the new version, which ends other copies still closing at its start.
  antiga->wait();
  ASSERT_TRUE(waitFor([&] {
    return noLog("a atualização para 1.0.0 abriu como 0.9.8: não tento mais esse arquivo");
  })) << log();
  ASSERT_TRUE(waitFor([&] { return !ultimaInterface().empty(); })) << log();
  Json recusadas = decodeLenient(readText(joinPath(pasta(), "recusadas.json")));
  EXPECT_EQ(recusadas, (Json{{sha, true}}));
  EXPECT_TRUE(fileExists(joinPath(pasta(), "Rivanto-1.0.0.exe"))) << "kept, never installed";
}

// What a kill leaves on disk at each step of the swap, and the next start of what is at the
// executable's name.
TEST_F(Atualizacao, AnInterruptedSwapIsFinishedByTheNextStart) {
  std::string original = conteudo(exe), nova = buildComVersao("0.9.8");
  std::string sha = sha256Hex(nova);
  auto aplicando = [&] {
    EXPECT_TRUE(writeFileAtomic(joinPath(pasta(), "aplicando.json"),
                                encodeJson({{"versao", "0.9.8"},
                                            {"sha256", sha},
                                            {"em", rfc3339(std::chrono::system_clock::now())}})));
  };
  // Killed while copying, or once the old file had its second name: the old program starts,
  // clears the leftovers and installs the waiting build again.
  oferecer("0.9.8", nova);
  aplicando();
  ASSERT_TRUE(writeFileAtomic(exe + ".novo", nova.substr(0, nova.size() / 2)));
  ASSERT_TRUE(copiarArquivo(exe, exe + ".old"));
  {
    auto antiga = abrir();
    // Ended, by itself or by the new version, which ends other copies still closing at its start.
    antiga->wait();
  }
  ASSERT_TRUE(waitFor([&] { return noLog("atualizado para 0.9.8"); })) << log();
  EXPECT_TRUE(noLog("a atualização para 0.9.8 foi interrompida antes da troca")) << log();
  EXPECT_EQ(conteudo(exe), nova);
  EXPECT_TRUE(waitFor([&] { return !fileExists(exe + ".old") && !fileExists(exe + ".novo"); }));
  EXPECT_TRUE(readText(joinPath(pasta(), "recusadas.json")).empty());
}

TEST_F(Atualizacao, AKillAfterTheNewFileTookTheNameLeavesTheNewVersionToConfirmItself) {
  std::string original = conteudo(exe), nova = buildComVersao("0.9.8");
  ASSERT_TRUE(writeFileAtomic(exe + ".old", original));
  ASSERT_TRUE(writeFileAtomic(exe, nova));
  fs::permissions(exe, fs::perms::owner_all);
  ASSERT_TRUE(writeFileAtomic(joinPath(pasta(), "aplicando.json"),
                              encodeJson({{"versao", "0.9.8"},
                                          {"sha256", sha256Hex(nova)},
                                          {"em", rfc3339(std::chrono::system_clock::now())}})));
  auto programa = abrir();
  ASSERT_TRUE(programa->started()) << log();
  EXPECT_TRUE(noLog("atualizado para 0.9.8")) << log();
  EXPECT_TRUE(waitFor([&] { return !fileExists(exe + ".old"); }));
  Json estado = decodeLenient(programa->get("/api/state").body);
  EXPECT_EQ(estado["version"], "0.9.8");
}

} // namespace
} // namespace rivanto::testing
