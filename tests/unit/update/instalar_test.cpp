/*
 * Exercises the self-update flow: clearing the update folder at start, confirming or refusing a
 * version that was being applied, installing a waiting download, swapping the running executable
 * and rolling back when that fails, handing the sign-in over across the restart, and, on Windows,
 * the uninstall entry's version. The Instalacao fixture writes a current executable with known
 * content, sets the executable path and arguments, and replaces the process starter with a
 * recorder, so no real program starts unless a test restores the starter itself. Its destructor
 * undoes each of these settings. Downloads are staged by baixado as a file plus its .json
 * description, and cases that declare their own DataDir work in a folder of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "account/conta.h"
#include "base/crypto.h"
#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/process.h"
#include "base/text.h"
#include "discovery/procs.h"
#include "support/argv_echo.h"
#include "support/data_dir.h"
#include "support/wait.h"
#include "update/instalar.h"
#include "update/versao_nova.h"

#ifdef _WIN32
#include "base/windows_registry.h"
#endif

namespace rivanto {
namespace {

namespace fs = std::filesystem;
using testing::DataDir;
using testing::TempDir;
using testing::waitFor;

// One call to the replaced process starter: the program path and the arguments it was given.
struct Inicio {
  std::string programa;
  std::vector<std::string> args;
};

class Instalacao : public ::testing::Test {
public:
  // The log is opened first so later steps can write to it. The executable gets the content
  // `antigo` so tests can tell whether it was replaced. One argument holds a space to check that
  // arguments reach the new program unchanged.
  Instalacao() {
    openLog(joinPath(programa.path(), "teste.log"));
    esquecerContaLida();
    exe = joinPath(programa.path(), "Rivanto.exe");
    EXPECT_TRUE(writeFileAtomic(exe, antigo));
    definirCaminhoExe(exe);
    definirArgumentos({"--minimizado", "com espaço"});
    // Every start is recorded; when erroAoIniciar is set, the start fails with that text, as a new
    // version that cannot run would.
    iniciarProcesso() = [this](const std::string& p,
                               const std::vector<std::string>& a) -> Result<> {
      inicios.push_back(Inicio{p, a});
      if (erroAoIniciar) return falha(*erroAoIniciar);
      return {};
    };
  }
  // Puts back the starter saved in `padrao` and clears the path and arguments, so no setting leaks
  // into the next test.
  ~Instalacao() override {
    iniciarProcesso() = padrao;
    definirCaminhoExe("");
    definirArgumentos({});
    esquecerContaLida();
    closeLog();
  }

  // The update folder of the data folder in use (some cases bring their own).
  std::string pasta() const { return dataFile("atualizacao"); }
  std::string em(const std::string& nome) const { return joinPath(pasta(), nome); }
  // A missing file reads as "<ausente>", so comparisons can tell a missing file from an empty one.
  static std::string ler(const std::string& path) { return readFile(path).value_or("<ausente>"); }

  // A finished download as the update task leaves it: the file and its description.
  VersaoNova baixado(const std::string& versao, const std::string& conteudo,
                     const std::string& descrita = "") {
    // The description's version may differ from the one in the file name, which lets a case write
    // a mismatch; the digest and size always come from the content.
    VersaoNova v{descrita.empty() ? versao : descrita, "https://dl.invalid/x.exe",
                 sha256Hex(conteudo), static_cast<std::int64_t>(conteudo.size()), ""};
    EXPECT_TRUE(pastaAtualizacao());
    // Downloads are named Rivanto-<version>.exe, with the description beside them as the same name
    // plus .json.
    std::string arquivo = em("Rivanto-" + versao + ".exe");
    EXPECT_TRUE(writeFileAtomic(arquivo, conteudo));
    EXPECT_TRUE(writeFileAtomic(arquivo + ".json", encodeJson(toJson(v))));
    return v;
  }
  // The names are sorted so comparisons do not depend on directory order; the ignored error code
  // makes a missing folder give an empty list.
  std::vector<std::string> arquivosDaPasta() const {
    std::vector<std::string> out;
    std::error_code ignored;
    for (const auto& e : fs::directory_iterator(pathFromUtf8(pasta()), ignored))
      out.push_back(pathToUtf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string log() const { return ler(joinPath(programa.path(), "teste.log")); }

  DataDir data;
  TempDir programa;
  const std::string antigo = "versão em uso";
  std::string exe;
  std::vector<Inicio> inicios;
  std::optional<std::string> erroAoIniciar;
  // Member initializers run before the constructor body, so this captures the starter in effect
  // before the recorder replaces it.
  IniciarProcesso padrao = iniciarProcesso();
};

TEST_F(Instalacao, StartKeepsOnlyFinishedDownloadsOfNewerVersionsAndTheirDescriptions) {
  ASSERT_TRUE(pastaAtualizacao());
  for (const char* nome :
       {"Rivanto-0.9.6.exe", "Rivanto-0.9.6.exe.json", "Rivanto-0.9.7.exe", "Rivanto-1.0.0.exe",
        "Rivanto-1.0.0.exe.json", "Rivanto-1.0.0.exe.parcial", "Rivanto-1.1.0.exe.json.parcial",
        "recusadas.json", "outro.txt"})
    ASSERT_TRUE(writeFileAtomic(em(nome), "x"));
  // Running as 0.9.7, start-up is expected to drop versions that are not newer (0.9.6, 0.9.7), any
  // .parcial file, and descriptions without a kept download, while names outside the Rivanto-
  // pattern stay.
  depoisDeAbrir("0.9.7", exe);
  EXPECT_EQ(arquivosDaPasta(),
            (std::vector<std::string>{"Rivanto-1.0.0.exe", "Rivanto-1.0.0.exe.json", "outro.txt",
                                      "recusadas.json"}));
}

TEST_F(Instalacao, TheVersionBeingAppliedIsConfirmedOrRefusedAtTheNextStart) {
  // aplicando is the version recorded before the swap; propria is the version the program reports
  // when it starts.
  struct Caso {
    std::string aplicando, propria;
    bool exeEhAPublicada; // the running file is the one published under that version
    std::string linha;
    bool recusada;
  } casos[] = {
      {"1.0.0", "1.0.0", true, "atualizado para 1.0.0", false},
      {"1.0.0", "0.9.7", true,
       "a atualização para 1.0.0 abriu como 0.9.7: não tento mais esse arquivo", true},
      {"1.0.0", "0.9.7", false, "a atualização para 1.0.0 foi interrompida antes da troca", false},
      {"0.9.0", "0.9.7", true, "", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aplicando + " lido pela " + c.propria);
    DataDir proprio;
    ASSERT_TRUE(pastaAtualizacao());
    // With the published file, the digest matches the running executable; otherwise 64 'b'
    // characters give a digest that no file here has.
    std::string sha = c.exeEhAPublicada ? sha256Hex(antigo) : std::string(64, 'b');
    ASSERT_TRUE(writeFileAtomic(em("aplicando.json"),
                                encodeJson({{"versao", c.aplicando},
                                            {"sha256", sha},
                                            {"em", "2026-12-16T10:00:00.5-03:00"}})));
    // A snapshot of the log, so only lines written by this start are checked.
    std::string antes = log();
    depoisDeAbrir(c.propria, exe);
    EXPECT_FALSE(fileExists(em("aplicando.json")));
    // Only the second case refuses: the running file is the published one but reports 0.9.7
    // instead of 1.0.0, so that digest is never tried again. In the third case the file differs,
    // so the swap counts as interrupted rather than refused.
    EXPECT_EQ(recusadas().contains(sha), c.recusada);
    std::string novas = log().substr(antes == "<ausente>" ? 0 : antes.size());
    // Applying 0.9.0 while 0.9.7 runs is expected to leave no line containing "atualiza" at all.
    if (c.linha.empty()) {
      EXPECT_EQ(novas.find("atualiza"), std::string::npos) << novas;
    } else {
      // The leading space and trailing newline make the expected text match a whole message after
      // the log's prefix.
      EXPECT_NE(novas.find(" " + c.linha + "\n"), std::string::npos) << novas;
    }
  }
}

TEST_F(Instalacao, AWaitingDownloadIsInstalledAtStartOnlyWhenItsDescriptionAndDigestHold) {
  struct Caso {
    std::string nome;
    std::function<void(Instalacao&)> preparar;
    std::string instalada; // the content now at the executable's path; "" when none installs
  } casos[] = {
      {"the newest of two",
       [](Instalacao& t) {
         t.baixado("1.0.0", "um");
         t.baixado("1.1.0", "um ponto um");
       },
       "um ponto um"},
      {"described as another version", [](Instalacao& t) { t.baixado("1.0.0", "um", "1.0.1"); },
       ""},
      {"content changed since",
       [](Instalacao& t) {
         t.baixado("1.0.0", "um");
         ASSERT_TRUE(writeFileAtomic(t.em("Rivanto-1.0.0.exe"), "outro"));
       },
       ""},
      {"refused digest",
       [](Instalacao& t) {
         auto v = t.baixado("1.0.0", "um");
         recusar(v.Sha256);
       },
       ""},
      {"not newer", [](Instalacao& t) { t.baixado("0.9.7", "igual"); }, ""},
      {"no description",
       [](Instalacao& t) {
         t.baixado("1.0.0", "um");
         fs::remove(pathFromUtf8(t.em("Rivanto-1.0.0.exe.json")));
       },
       ""},
  };
  // Each case rewrites the executable and clears the recorded starts, so an earlier install cannot
  // leak into the next check.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DataDir proprio;
    ASSERT_TRUE(writeFileAtomic(exe, antigo));
    inicios.clear();
    c.preparar(*this);
    // Of the cases, only "the newest of two" installs: 1.1.0 wins over 1.0.0. A description naming
    // 1.0.1, a changed content, a refused digest, an equal version or a missing description each
    // leave the executable untouched and start nothing.
    bool instalou = instalarPendenteAoAbrir("0.9.7");
    EXPECT_EQ(instalou, !c.instalada.empty());
    if (c.instalada.empty()) {
      EXPECT_EQ(ler(exe), antigo);
      EXPECT_TRUE(inicios.empty());
      continue;
    }
    EXPECT_EQ(ler(exe), c.instalada);
    // The replaced executable stays as .old, and no .novo is left from the swap.
    EXPECT_EQ(ler(exe + ".old"), antigo);
    EXPECT_FALSE(fileExists(exe + ".novo"));
    ASSERT_EQ(inicios.size(), 1u);
    EXPECT_EQ(inicios[0].programa, exe);
    // The new program starts with exactly the arguments of the current one.
    EXPECT_EQ(inicios[0].args, (std::vector<std::string>{"--minimizado", "com espaço"}));
    // aplicando.json holds the version, digest and time that the next start checks, as exercised
    // by the test above.
    Json aplicando = decodeLenient(ler(em("aplicando.json")));
    EXPECT_EQ(aplicando["versao"], "1.1.0");
    EXPECT_EQ(aplicando["sha256"], sha256Hex(c.instalada));
    EXPECT_TRUE(parseRfc3339(aplicando["em"].get<std::string>()));
    EXPECT_NE(log().find(" atualização: abri a versão 1.1.0, fechando a " +
                         std::string(appVersion()) + "\n"),
              std::string::npos);
  }
}

TEST_F(Instalacao, AFailedSwapPutsTheOldExecutableBackAndLeavesNoTrace) {
  struct Caso {
    std::string nome;
    std::function<VersaoNova(Instalacao&)> preparar;
    std::string erro; // the error's beginning
  } casos[] = {
      {"the new version cannot start",
       [](Instalacao& t) {
         // Here the swap itself succeeds and only the start fails, so the old file has to be
         // brought back.
         t.erroAoIniciar = "formato inválido";
         return t.baixado("1.0.0", "nova");
       },
       "não consegui abrir a versão nova: formato inválido"},
      {"the download is gone",
       [](Instalacao& t) {
         auto v = t.baixado("1.0.0", "nova");
         fs::remove(pathFromUtf8(t.em("Rivanto-1.0.0.exe")));
         return v;
       },
       "não consegui gravar a versão nova: "},
      {"the executable is gone",
       [](Instalacao& t) {
         fs::remove(pathFromUtf8(t.exe));
         return t.baixado("1.0.0", "nova");
       },
       "não consegui trocar o Rivanto.exe: "},
      {"its path is unknown",
       [](Instalacao& t) {
         definirCaminhoExe("");
         return t.baixado("1.0.0", "nova");
       },
       "não sei onde está o Rivanto.exe"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DataDir proprio;
    esquecerContaLida();
    // An unremembered sign-in is stored so the test can check that its hand-over file is removed
    // when installing fails.
    gravarConta("token-1", "ana@exemplo.com", false);
    ASSERT_TRUE(writeFileAtomic(exe, antigo));
    definirCaminhoExe(exe);
    erroAoIniciar.reset();
    VersaoNova v = c.preparar(*this);
    auto instalado = instalar(v);
    ASSERT_FALSE(instalado);
    EXPECT_TRUE(instalado.error().mensagem.starts_with(c.erro)) << instalado.error().mensagem;
    // When the case removed the executable, it must still be absent; no content is put in its
    // place.
    EXPECT_EQ(ler(exe), fileExists(exe) ? antigo : "<ausente>");
    if (c.nome != "the executable is gone") {
      EXPECT_EQ(ler(exe), antigo);
    }
    // After any failure, no .old, .novo, aplicando.json or sign-in hand-over file is left.
    EXPECT_FALSE(fileExists(exe + ".old"));
    EXPECT_FALSE(fileExists(exe + ".novo"));
    EXPECT_FALSE(fileExists(em("aplicando.json")));
    EXPECT_FALSE(fileExists(arquivoContaAtualizacao()));
  }
}

// The real starter, a real running program moved aside, and the new one reporting what it got.
TEST_F(Instalacao, TheRunningProgramIsSwappedAndTheNewOneStartsWithTheSameArguments) {
  // The real starter replaces the recorder for this test only.
  iniciarProcesso() = padrao;
  std::string original = ler(testing::argvEchoPath());
  ASSERT_NE(original, "<ausente>");
  std::string programa = joinPath(this->programa.path(), "Rivanto-em-uso.exe");
  ASSERT_TRUE(copiarArquivo(testing::argvEchoPath(), programa));
  // The copy is started and kept running, so the file being swapped is one in use.
  auto rodando = startDetached(programa, {"wait"});
  ASSERT_TRUE(rodando) << rodando.error().mensagem;
  std::string novo = joinPath(this->programa.path(), "novo.exe");
  ASSERT_TRUE(writeFileAtomic(novo, original + "versão nova"));
  std::string saida = joinPath(this->programa.path(), "saida.txt");

  // The to= argument tells the started program where to write each argument it receives, one per
  // bracketed line.
  auto trocado = trocarExe(programa, novo, {"to=" + saida, "com espaço", "ação"});
  ASSERT_TRUE(trocado) << trocado.error().mensagem;
  // The new program runs on its own, so the test waits for the last argument to appear before
  // comparing.
  EXPECT_TRUE(waitFor([&] { return ler(saida).ends_with("[ação]\n"); })) << ler(saida);
  EXPECT_EQ(ler(saida), "[to=" + saida + "]\n[com espaço]\n[ação]\n");
  EXPECT_EQ(ler(programa), original + "versão nova");
  // The running program's file is moved aside to .old, and the new content takes its path.
  EXPECT_EQ(ler(programa + ".old"), original);
  (void)terminateProcess(static_cast<std::uint32_t>(*rodando));
}

TEST_F(Instalacao, AnUnrememberedSignInSurvivesTheUpdateAndARememberedOneIsNotCopied) {
  gravarConta("token-1", "ana@exemplo.com", false);
  // An unremembered sign-in is written to the hand-over file for the program that starts next.
  passarConta();
  std::string passada = ler(arquivoContaAtualizacao());
  ASSERT_NE(passada, "<ausente>");
#ifdef _WIN32
  EXPECT_EQ(passada.find("token-1"), std::string::npos) << "the token is sealed on disk";
#endif
  esquecerContaLida(); // the new program
  // Clearing what was read stands for the new program; resuming restores the sign-in, keeps it
  // unremembered and deletes the file.
  retomarContaDaAtualizacao();
  ContaLocal conta = lerConta();
  EXPECT_EQ(conta.token, "token-1");
  EXPECT_EQ(conta.email, "ana@exemplo.com");
  EXPECT_FALSE(lembrando());
  EXPECT_FALSE(fileExists(arquivoContaAtualizacao()));

  gravarConta("token-2", "bia@exemplo.com", true);
  // A remembered sign-in is not handed over, and it is still read from its own storage after the
  // in-memory copy is cleared.
  passarConta();
  EXPECT_FALSE(fileExists(arquivoContaAtualizacao()));
  esquecerContaLida();
  EXPECT_EQ(lerConta().token, "token-2");
}

TEST_F(Instalacao, AHandedOverSignInThatIsStaleFromTheFutureOrEmptyIsDropped) {
  auto agora = std::chrono::system_clock::now();
  struct Caso {
    std::string nome, texto;
  } casos[] = {
      {"181 s old", encodeJson({{"conta", contaParaArquivo({"t", "a@b.c"})},
                                {"em", rfc3339(agora - std::chrono::seconds(181))}})},
      {"from the future", encodeJson({{"conta", contaParaArquivo({"t", "a@b.c"})},
                                      {"em", rfc3339(agora + std::chrono::seconds(60))}})},
      {"no token",
       encodeJson({{"conta", contaParaArquivo({"", "a@b.c"})}, {"em", rfc3339(agora)}})},
      {"not JSON", "{conta"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    esquecerContaLida();
    ASSERT_TRUE(writeFileAtomic(arquivoContaAtualizacao(), c.texto));
    retomarContaDaAtualizacao();
    EXPECT_EQ(lerConta().token, "");
    EXPECT_FALSE(fileExists(arquivoContaAtualizacao()));
  }
}

#ifdef _WIN32
TEST_F(Instalacao, DisplayVersionFollowsOnlyTheInstalledCopy) {
  const std::string chave = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Rivanto";
  // An uppercase path and one with a trailing backslash must still count as the program's own
  // folder; only a different folder keeps 0.9.6.
  HKEY hklm = raizReg("HKLM");
  std::string pastaMaiuscula = programa.path();
  std::transform(pastaMaiuscula.begin(), pastaMaiuscula.end(), pastaMaiuscula.begin(),
                 [](char ch) { return static_cast<char>(std::toupper(ch)); });
  struct Caso {
    std::string local, esperada;
  } casos[] = {
      {pastaMaiuscula, "0.9.7"},
      {programa.path() + "\\", "0.9.7"},
      {joinPath(programa.path(), "outra"), "0.9.6"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.local);
    ASSERT_TRUE(gravarRegistro(hklm, chave, "InstallLocation", Valor{c.local}));
    ASSERT_TRUE(gravarRegistro(hklm, chave, "DisplayVersion", Valor{std::string("0.9.6")}));
    // The entry's DisplayVersion is rewritten only when its InstallLocation names the folder of
    // the running copy.
    marcarVersaoInstalada("0.9.7");
    auto lida = lerRegistro(hklm, chave, "DisplayVersion");
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->valor, Valor{c.esperada});
  }
  (void)apagarRegistro(hklm, chave, "InstallLocation");
  (void)apagarRegistro(hklm, chave, "DisplayVersion");
}
#endif

} // namespace
} // namespace rivanto
