// The Windows system adapter for real: registry values in Wine's registry, read back both through
// the adapter and with reg.exe, and the power-plan and restore-point steps against stand-in
// powercfg.exe and powershell.exe in a temporary system folder, through the real process runner.
#include "pc/sistema.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "base/windows_registry.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

// A key of this test's own under HKCU\Software, deleted with everything below it afterwards.
class RegistroWindows : public ::testing::Test {
protected:
  // A random suffix gives each run its own key, so a key left behind by an earlier run is unlikely
  // to be reused.
  void SetUp() override {
    std::random_device random;
    raiz_ = "Software\\RivantoTeste-" + std::to_string(random());
  }
  // RegDeleteTreeW removes the key with all its subkeys and values. Its result is ignored, which
  // covers tests that never created the key.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, toWide(raiz_).c_str()); }

  // reg.exe's listing of a key below the test's own.
  static Execucao regQuery(const std::string& caminho) {
    // reg.exe reads the registry apart from the adapter, so a match shows the value really landed
    // there rather than only round-tripping through the adapter's own code.
    return runHidden(systemTool("reg"), {"query", "HKCU\\" + caminho});
  }
  static void regAdd(const std::string& caminho, const std::string& nome, const std::string& tipo,
                     const std::string& dados) {
    Execucao add = runHidden(
        systemTool("reg"), {"add", "HKCU\\" + caminho, "/v", nome, "/t", tipo, "/d", dados, "/f"});
    // A fatal assertion in a helper returns only from regAdd. The calling test keeps running, and
    // its later reads then fail.
    ASSERT_TRUE(add.ok()) << add.saida;
  }

  // Member initialisers run before SetUp, so the adapter exists before raiz_ is chosen; it is only
  // used inside the tests.
  std::unique_ptr<Sistema> sis_ = novoSistema();
  std::string raiz_;
};

TEST_F(RegistroWindows, WritesNumbersAndTextsUnderANewKeyAndReadsThemBack) {
  const std::string chave = raiz_ + "\\Jogo\\Config";
  // The top bit is set, so the DWORD has to come back unsigned to compare equal.
  ASSERT_TRUE(sis_->gravarReg("HKCU", chave, "Numero", std::uint32_t{0xdeadbeef}));
  ASSERT_TRUE(sis_->gravarReg("HKCU", chave, "Texto", std::string("Alto desempenho")));
  // Accented text checks that text survives the conversion into the registry and back unchanged.
  ASSERT_TRUE(sis_->gravarReg("HKCU", chave, "Acentos", std::string("Configuração máxima")));

  auto numero = sis_->lerReg("HKCU", chave, "Numero");
  ASSERT_TRUE(numero);
  EXPECT_TRUE(numero->existe);
  EXPECT_EQ(numero->valor, Valor(std::uint32_t{0xdeadbeef}));
  // Any root name other than HKLM is the current user's.
  auto texto = sis_->lerReg("qualquer", chave, "Texto");
  ASSERT_TRUE(texto);
  EXPECT_EQ(texto->valor, Valor(std::string("Alto desempenho")));
  auto acentos = sis_->lerReg("HKCU", chave, "Acentos");
  ASSERT_TRUE(acentos);
  EXPECT_EQ(acentos->valor, Valor(std::string("Configuração máxima")));

  Execucao query = regQuery(chave);
  ASSERT_TRUE(query.ok()) << query.saida;
  // Lower-casing lets the match ignore how reg.exe capitalises names, types and hex digits. The
  // four-space gaps follow reg.exe's column layout.
  std::string listing = toLowerAscii(query.saida);
  EXPECT_NE(listing.find("numero    reg_dword    0xdeadbeef"), std::string::npos) << query.saida;
  EXPECT_NE(listing.find("texto    reg_sz    alto desempenho"), std::string::npos) << query.saida;

  // Writing again replaces the value in place, even with another kind.
  ASSERT_TRUE(sis_->gravarReg("HKCU", chave, "Numero", std::string("agora texto")));
  // The second write changed the value's kind from DWORD to text, and the read follows it.
  EXPECT_EQ(sis_->lerReg("HKCU", chave, "Numero")->valor, Valor(std::string("agora texto")));
}

// A kind the adapter does not map, like REG_BINARY, reads as existing with an empty Valor.
// REG_EXPAND_SZ comes back unexpanded, and an empty REG_SZ is an existing empty string, not
// absent.
TEST_F(RegistroWindows, ReadsOtherKindsAsTheyAreAndMissingOnesAsAbsent) {
  const std::string chave = raiz_ + "\\Tipos";
  regAdd(chave, "Binario", "REG_BINARY", "0102ff");
  regAdd(chave, "Expandir", "REG_EXPAND_SZ", "%SystemRoot%\\Temp");
  regAdd(chave, "Vazio", "REG_SZ", "");

  struct Caso {
    std::string caminho, nome;
    Leitura esperado;
  };
  const std::vector<Caso> casos{
      {chave, "Binario", {{}, true}},
      {chave, "Expandir", {std::string("%SystemRoot%\\Temp"), true}},
      {chave, "Vazio", {std::string(), true}},
      {chave, "NaoExiste", {{}, false}},
      {raiz_ + "\\NaoExiste", "Binario", {{}, false}},
  };
  for (const Caso& caso : casos) {
    auto lido = sis_->lerReg("HKCU", caso.caminho, caso.nome);
    // The error text is built only if the assertion fails, so error() is never read from a
    // success.
    ASSERT_TRUE(lido) << caso.nome << ": " << lido.error().mensagem;
    EXPECT_EQ(lido->existe, caso.esperado.existe) << caso.caminho << " " << caso.nome;
    EXPECT_EQ(lido->valor, caso.esperado.valor) << caso.caminho << " " << caso.nome;
  }
}

TEST_F(RegistroWindows, DeletesValuesAndTakesMissingOnesAsDeleted) {
  const std::string chave = raiz_ + "\\Apagar";
  ASSERT_TRUE(sis_->gravarReg("HKCU", chave, "Fica", std::uint32_t{1}));
  ASSERT_TRUE(sis_->gravarReg("HKCU", chave, "Sai", std::uint32_t{2}));

  // Deleting "Sai" must leave its sibling "Fica" in place.
  ASSERT_TRUE(sis_->apagarReg("HKCU", chave, "Sai"));
  EXPECT_FALSE(sis_->lerReg("HKCU", chave, "Sai")->existe);
  EXPECT_TRUE(sis_->lerReg("HKCU", chave, "Fica")->existe);
  std::string listing = toLowerAscii(regQuery(chave).saida);
  // The trailing space matches the value name as a column of the listing, so a longer word
  // starting with it does not count.
  EXPECT_EQ(listing.find("sai "), std::string::npos) << listing;
  EXPECT_NE(listing.find("fica "), std::string::npos) << listing;

  // Deleting is idempotent: a missing value or key counts as already deleted, and the call does
  // not create the key on the way.
  EXPECT_TRUE(sis_->apagarReg("HKCU", chave, "Sai"));               // already gone
  EXPECT_TRUE(sis_->apagarReg("HKCU", raiz_ + "\\Nenhuma", "Sai")); // no such key
  EXPECT_FALSE(regQuery(raiz_ + "\\Nenhuma").ok());                 // and deleting made none
}

TEST_F(RegistroWindows, ListsSubkeysAndFailsOnAMissingKey) {
  for (const char* nome : {"Beta", "Alfa", "Gama"})
    ASSERT_TRUE(sis_->gravarReg("HKCU", raiz_ + "\\Interfaces\\" + nome, "X", std::uint32_t{0}));
  ASSERT_TRUE(sis_->gravarReg("HKCU", raiz_ + "\\Interfaces", "NaoEChave", std::uint32_t{0}));
  // subchaves returns subkey names only. Their order is not relied on, hence the sort.
  auto nomes = sis_->subchaves("HKCU", raiz_ + "\\Interfaces");
  ASSERT_TRUE(nomes) << nomes.error().mensagem;
  std::sort(nomes->begin(), nomes->end());
  EXPECT_EQ(*nomes, (std::vector<std::string>{"Alfa", "Beta", "Gama"}));

  // Alfa holds a value but no subkey, which gives an empty list rather than an error.
  auto vazia = sis_->subchaves("HKCU", raiz_ + "\\Interfaces\\Alfa");
  ASSERT_TRUE(vazia);
  EXPECT_TRUE(vazia->empty());
  auto faltando = sis_->subchaves("HKCU", raiz_ + "\\NaoExiste");
  ASSERT_FALSE(faltando);
  // Unlike lerReg, listing a missing key is an error, and its message must not be empty.
  EXPECT_FALSE(faltando.error().mensagem.empty());
}

TEST_F(RegistroWindows, WritesNothingOfAnUnknownKind) {
  // A default-constructed Valor has no kind the adapter can write. The write is refused and no
  // value is created.
  auto gravado = sis_->gravarReg("HKCU", raiz_, "Nada", Valor{});
  ASSERT_FALSE(gravado);
  EXPECT_EQ(gravado.error().mensagem, "tipo de valor desconhecido");
  EXPECT_FALSE(sis_->lerReg("HKCU", raiz_, "Nada")->existe);
}

// Stand-in powercfg.exe and powershell.exe in a temporary system folder, reached through a
// runner that names tools there as the real one names them in System32.
class FerramentasWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // console_fake.exe is expected next to the test executable. It is copied under both tool names
    // into a tree laid out like System32.
    auto fake = pathFromUtf8(ownExecutablePath()).parent_path() / "console_fake.exe";
    auto system32 = std::filesystem::path(pathFromUtf8(root_.path())) / "System32";
    std::filesystem::create_directories(system32 / "WindowsPowerShell" / "v1.0");
    std::filesystem::copy_file(fake, system32 / "powercfg.exe");
    std::filesystem::copy_file(fake, system32 / "WindowsPowerShell" / "v1.0" / "powershell.exe");
    system32_ = pathToUtf8(system32);
    log_ = joinPath(root_.path(), "comandos.txt");
    answers_ = joinPath(root_.path(), "respostas");
    std::filesystem::create_directories(pathFromUtf8(answers_));
    SetEnvironmentVariableW(L"FAKE_CONSOLE_LOG", toWide(log_).c_str());
    SetEnvironmentVariableW(L"FAKE_CONSOLE_ANSWERS", toWide(answers_).c_str());
    rodar_ = [this](const std::string& programa, const std::vector<std::string>& args) {
      // Bare names gain ".exe": "powercfg" becomes powercfg.exe.
      // "WindowsPowerShell\\v1.0\\powershell.exe" already contains a dot and is joined as it is.
      std::string file = programa.find('.') == std::string::npos ? programa + ".exe" : programa;
      return runHidden(joinPath(system32_, file), args);
    };
  }
  void TearDown() override {
    // Clearing the variables keeps later tests in this process from handing them to their own
    // child processes.
    SetEnvironmentVariableW(L"FAKE_CONSOLE_LOG", nullptr);
    SetEnvironmentVariableW(L"FAKE_CONSOLE_ANSWERS", nullptr);
  }

  // The stand-in answers `linha` (as it logs it) with `saida` and exit code `codigo`.
  void responder(const std::string& linha, const std::string& saida, int codigo = 0) {
    // keys.txt lists the answered command lines in order, and line n is answered by files n.out
    // and n.code. answered_ must therefore stay equal to the number of lines in keys.txt.
    std::ofstream(pathFromUtf8(joinPath(answers_, "keys.txt")), std::ios::app | std::ios::binary)
        << linha << "\n";
    ++answered_;
    std::string base = joinPath(answers_, std::to_string(answered_));
    std::ofstream(pathFromUtf8(base + ".out"), std::ios::binary) << saida;
    std::ofstream(pathFromUtf8(base + ".code"), std::ios::binary) << codigo;
  }

  std::vector<std::string> comandos() {
    std::vector<std::string> lines;
    // A missing log reads as empty, and blank lines are dropped, so no calls gives an empty list.
    for (const std::string& line : splitLines(readFile(log_).value_or("")))
      if (!line.empty()) lines.push_back(line);
    return lines;
  }

  testing::TempDir root_;
  std::string system32_, log_, answers_;
  int answered_ = 0;
  // Set in SetUp; it captures this, so it may only be used while the fixture lives.
  Rodar rodar_;
};

TEST_F(FerramentasWindows, PowerPlansThroughPowercfg) {
  responder("powercfg [/getactivescheme]",
            "GUID do Esquema de Energia: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Equilibrado)\r\n");
  responder(
      "powercfg [/list]",
      "GUID do Esquema de Energia: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Equilibrado) *\r\n");
  responder("powercfg [-duplicatescheme] [e9a42b02-d5df-448d-aa00-03f14749eb61]",
            "GUID do Esquema de Energia: 5A1B2C3D-0000-4111-8222-333344445555  (Desempenho "
            "Máximo)\r\n");
  responder("powercfg [/setactive] [5a1b2c3d-0000-4111-8222-333344445555]", "");
  // An unknown GUID gets exit status 1, with powercfg's text wrapped in blank lines.
  responder("powercfg [/setactive] [00000000-0000-0000-0000-000000000000]",
            "\r\nNão existe um esquema de energia com o GUID especificado.\r\n", 1);

  auto sis = novoSistema(rodar_);
  // value_or("?") turns a failure into a mismatch the test can print instead of an unreadable
  // value.
  EXPECT_EQ(sis->planoAtivo().value_or("?"), "381b4222-f694-41f0-9685-ff5bb260df2e");
  auto desempenho = sis->planoDesempenho();
  ASSERT_TRUE(desempenho) << desempenho.error().mensagem;
  EXPECT_EQ(*desempenho, "5a1b2c3d-0000-4111-8222-333344445555");
  EXPECT_TRUE(sis->usarPlano(*desempenho));
  auto errado = sis->usarPlano("00000000-0000-0000-0000-000000000000");
  ASSERT_FALSE(errado);
  EXPECT_EQ(errado.error().mensagem,
            "plano de energia: Não existe um esquema de energia com o GUID especificado.");

  // Five commands in call order. planoDesempenho stopped after a copy that gave a GUID, so no High
  // Performance command appears.
  EXPECT_EQ(comandos(), (std::vector<std::string>{
                            "powercfg [/getactivescheme]", "powercfg [/list]",
                            "powercfg [-duplicatescheme] [e9a42b02-d5df-448d-aa00-03f14749eb61]",
                            "powercfg [/setactive] [5a1b2c3d-0000-4111-8222-333344445555]",
                            "powercfg [/setactive] [00000000-0000-0000-0000-000000000000]"}));
}

TEST_F(FerramentasWindows, RestorePointThroughPowerShell) {
  // The whole `-Command` script sits in one pair of brackets, which shows the runner passed it as
  // a single argument despite its spaces and quotes.
  const std::string linha = "powershell [-NoProfile] [-NonInteractive] [-ExecutionPolicy] [Bypass] "
                            "[-Command] [Checkpoint-Computer -Description 'Rivanto Boost FPS' "
                            "-RestorePointType MODIFY_SETTINGS -ErrorAction Stop; 'ok']";
  responder(linha, "ok\r\n");
  EXPECT_TRUE(criarPontoRestauracao(rodar_));
  EXPECT_EQ(comandos(), std::vector<std::string>{linha});

  // Starting keys.txt and the numbering afresh makes the warning answer number 1 and the only
  // entry for linha.
  std::filesystem::remove_all(pathFromUtf8(answers_));
  std::filesystem::create_directories(pathFromUtf8(answers_));
  answered_ = 0;
  responder(linha,
            "AVISO: Não é possível criar um novo ponto de restauração do sistema porque um já foi "
            "criado nos últimos 1440 minutos.\r\nok\r\n");
  // The one-per-day warning makes the step fail even though "ok" follows it and the exit status is
  // 0.
  auto recente = criarPontoRestauracao(rodar_);
  ASSERT_FALSE(recente);
  EXPECT_EQ(recente.error().mensagem,
            "o Windows só deixa criar um ponto de restauração por dia, e já existe um recente");
}

} // namespace
} // namespace rivanto
