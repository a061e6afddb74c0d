// The boost engine against a system of the test: a registry in a map, a power-plan switch, and
// failures the test plants; the undo record on disk as a later run reads it.
#include "pc/boost_motor.h"

#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

// Registry locations the catalogue's tweaks write to, used to build keys in the fake registry.
const std::string ifaces = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
const std::string gameBar = "HKCU\\Software\\Microsoft\\GameBar";
const std::string desktop = "HKCU\\Control Panel\\Desktop";
const std::string multimidia =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
// The Mundo's starting active power scheme.
const std::string economico = "381b4222-f694-41f0-9685-ff5bb260df2e";
// The scheme planoDesempenho answers with, so switching to performance lands here.
const std::string maximo = "e9a42b02-d5df-448d-aa00-03f14749eb61";

// The fake system's state. It lives in the fixture, not in a motor, so a second motor made by novo
// sees the same registry and plan as after a restart.
struct Mundo {
  std::map<std::string, Valor> reg; // "ROOT\\path\\name"
  std::vector<std::string> interfaces{"{aaa}", "{bbb}"};
  // Keys in naoGrava fail on write and keys in naoApaga fail on delete, both with "acesso negado".
  std::set<std::string> naoGrava, naoApaga; // keys whose write or delete fails
  std::string ativo = economico;
  bool planoFalha = false;
  std::vector<std::string> trocas; // schemes switched to, in order
  // Called with the key before every write, including writes that then fail, so a test can look at
  // boost.json at that moment.
  std::function<void(const std::string&)> antesDeGravar;
};

// Joins root, path and name with backslashes into one flat key of the fake registry.
std::string k(const std::string& raiz, const std::string& caminho, const std::string& nome) {
  return raiz + "\\" + caminho + "\\" + nome;
}

// Sistema backed by a Mundo reference. A missing value reads as a default Leitura rather than an
// error, and the power plan changes only when usarPlano succeeds.
class SistemaDeTeste : public Sistema {
public:
  explicit SistemaDeTeste(Mundo& m) : m_(m) {}
  Result<> apagarReg(const std::string& r, const std::string& c, const std::string& n) override {
    if (m_.naoApaga.contains(k(r, c, n))) return falha("acesso negado");
    m_.reg.erase(k(r, c, n));
    return {};
  }
  Result<> gravarReg(const std::string& r, const std::string& c, const std::string& n,
                     const Valor& v) override {
    if (m_.antesDeGravar) m_.antesDeGravar(k(r, c, n));
    if (m_.naoGrava.contains(k(r, c, n))) return falha("acesso negado");
    m_.reg[k(r, c, n)] = v;
    return {};
  }
  Result<Leitura> lerReg(const std::string& r, const std::string& c,
                         const std::string& n) override {
    auto it = m_.reg.find(k(r, c, n));
    // Not found is a successful read of a value that does not exist, not a failure.
    if (it == m_.reg.end()) return Leitura{};
    return Leitura{it->second, true};
  }
  Result<std::string> planoAtivo() override { return m_.ativo; }
  Result<std::string> planoDesempenho() override { return maximo; }
  Result<std::vector<std::string>> subchaves(const std::string& r, const std::string& c) override {
    // The only key the motor should list subkeys of is the interfaces key under HKLM.
    EXPECT_EQ(r + "\\" + c, "HKLM\\" + ifaces);
    return m_.interfaces;
  }
  // A failing switch leaves both the active scheme and the list of switches untouched.
  Result<> usarPlano(const std::string& guid) override {
    if (m_.planoFalha) return falha("plano de energia: falhou");
    m_.trocas.push_back(guid);
    m_.ativo = guid;
    return {};
  }

private:
  Mundo& m_;
};

class Motor : public ::testing::Test {
protected:
  // Each call builds a fresh motor over the same Mundo and folder, standing for a new run that
  // reads boost.json.
  std::unique_ptr<BoostMotor> novo() {
    return std::make_unique<BoostMotor>(std::make_unique<SistemaDeTeste>(mundo), pasta.path());
  }
  // The undo record as it is on disk; a missing file decodes from an empty text.
  Json arquivo() const {
    return decodeLenient(readFile(joinPath(pasta.path(), "boost.json")).value_or(""));
  }
  // Maps each item id in a Situacao reply to its ligado flag.
  static std::map<std::string, bool> ligados(const Json& situacao) {
    std::map<std::string, bool> on;
    for (const Json& item : situacao["itens"])
      on[item["id"].get<std::string>()] = item["ligado"].get<bool>();
    return on;
  }

  testing::TempDir pasta;
  Mundo mundo;
};

TEST(Catalogo, LevelsRestartsAndRecommendation) {
  // The catalogue holds 19 boosts: 8 need a restart, and 6, 8 and 5 sit on levels 1, 2 and 3.
  ASSERT_EQ(boosts().size(), 19u);
  int reiniciar = 0;
  std::map<int, int> porNivel;
  for (const Boost& b : boosts()) {
    reiniciar += b.Reiniciar;
    ++porNivel[b.Nivel];
  }
  EXPECT_EQ(reiniciar, 8);
  EXPECT_EQ(porNivel, (std::map<int, int>{{1, 6}, {2, 8}, {3, 5}}));
  const Boost* rede = findBoost("rede-multimidia");
  ASSERT_TRUE(rede);
  // The first value of rede-multimidia is the largest 32-bit unsigned number, so numbers must keep
  // their full range.
  EXPECT_EQ(rede->Regs[0].Num, 4294967295u);
  EXPECT_TRUE(findBoost("mouse")->Regs[0].EhTexto);
  EXPECT_EQ(findBoost("nada"), nullptr);

  struct Caso {
    std::string gpu;
    double ram;
    int nivel;
  };
  // No GPU name gives level 1 even with 64 GB. The same AMD card gives 1 at 8 GB and 2 at 16 GB.
  // The GTX 1650 gives 1 at 9 GB and 3 at 31 GB. The Arc written with (R) and (TM) gives 1, while
  // the plain-named one gives 2.
  for (const Caso& c : std::vector<Caso>{{"", 64, 1},
                                         {"Intel(R) UHD Graphics 630", 32, 1},
                                         {"AMD Radeon RX 6600", 8, 1},
                                         {"AMD Radeon RX 6600", 16, 2},
                                         {"NVIDIA GeForce RTX 3060", 64, 3},
                                         {"NVIDIA GeForce GTX 1650", 9, 1},
                                         {"NVIDIA GeForce GTX 1650", 31, 3},
                                         {"Intel(R) Arc(TM) A770", 32, 1},
                                         {"Intel Arc A770", 16, 2}}) {
    SysInfo info;
    info.GPUName = c.gpu;
    info.RAMTotal = c.ram;
    EXPECT_EQ(nivelRecomendado(info), c.nivel) << c.gpu << " " << c.ram;
  }
}

// Trace: WaitToKillAppTimeout exists as text "20000" and HungAppTimeout is missing. Applying
// writes "2000" and "1000" and records one entry with the old value and one with existia false.
// Undoing puts "20000" back, deletes HungAppTimeout and leaves an empty ativos object.
TEST_F(Motor, AppliesAndUndoesRegistryValuesKeepingTheEarliestPreviousOnes) {
  mundo.reg[k("HKCU", "Control Panel\\Desktop", "WaitToKillAppTimeout")] = std::string("20000");
  auto motor = novo();
  ASSERT_TRUE(motor->Ligar("fechar-rapido", true));
  EXPECT_EQ(mundo.reg[desktop + "\\WaitToKillAppTimeout"], Valor(std::string("2000")));
  EXPECT_EQ(mundo.reg[desktop + "\\HungAppTimeout"], Valor(std::string("1000")));
  EXPECT_TRUE(motor->Ativo("fechar-rapido"));

  Json antes = arquivo()["ativos"]["fechar-rapido"]["antes"];
  ASSERT_EQ(antes.size(), 2u);
  EXPECT_EQ(antes[0], (Json{{"raiz", "HKCU"},
                            {"caminho", "Control Panel\\Desktop"},
                            {"nome", "WaitToKillAppTimeout"},
                            {"existia", true},
                            {"valor", "20000"},
                            {"ehTexto", true}}));
  EXPECT_EQ(antes[1]["existia"], false);
  EXPECT_FALSE(antes[1].contains("valor"));

  // Someone puts a value back; applying again keeps the record of the first previous value.
  mundo.reg[desktop + "\\WaitToKillAppTimeout"] = std::string("5000");
  // A value moved off its target turns the boost off as read, though its record stays.
  EXPECT_FALSE(motor->Ativo("fechar-rapido"));
  ASSERT_TRUE(motor->Ligar("fechar-rapido", true));
  EXPECT_EQ(arquivo()["ativos"]["fechar-rapido"]["antes"], antes);

  ASSERT_TRUE(motor->Ligar("fechar-rapido", false));
  EXPECT_EQ(mundo.reg[desktop + "\\WaitToKillAppTimeout"], Valor(std::string("20000")));
  EXPECT_FALSE(mundo.reg.contains(desktop + "\\HungAppTimeout"));
  EXPECT_EQ(arquivo(), (Json{{"ativos", Json::object()}}));
  EXPECT_FALSE(motor->Ativo("fechar-rapido"));
}

// Both GameBar values start at their targets, so the boost reads as on. Turning it on and off then
// changes nothing and never writes boost.json, since there is no earlier value to restore.
TEST_F(Motor, ValuesAlreadyAtTheTargetsCountAsOnWithoutARecord) {
  mundo.reg[gameBar + "\\AutoGameModeEnabled"] = 1u;
  mundo.reg[gameBar + "\\AllowAutoGameMode"] = 1u;
  auto motor = novo();
  EXPECT_TRUE(motor->Ativo("modo-jogo"));
  ASSERT_TRUE(motor->Ligar("modo-jogo", true));
  ASSERT_TRUE(motor->Ligar("modo-jogo", false));
  EXPECT_TRUE(motor->Ativo("modo-jogo"));
  EXPECT_FALSE(fileExists(joinPath(pasta.path(), "boost.json")));
  // A text never equals a number of the same digits.
  mundo.reg[gameBar + "\\AllowAutoGameMode"] = std::string("1");
  EXPECT_FALSE(motor->Ativo("modo-jogo"));
}

TEST_F(Motor, TheRecordSurvivesARestartAndRestoresNumbersExactly) {
  // The old value is one below the target, so restoring must hold the exact 32-bit number.
  mundo.reg[multimidia + "\\NetworkThrottlingIndex"] = 4294967295u - 1;
  mundo.reg[multimidia + "\\SystemResponsiveness"] = 20u;
  ASSERT_TRUE(novo()->Ligar("rede-multimidia", true));
  EXPECT_EQ(mundo.reg[multimidia + "\\NetworkThrottlingIndex"], Valor(4294967295u));

  // An earlier release wrote numbers as floating point; both forms read back the same.
  std::string arq = joinPath(pasta.path(), "boost.json");
  std::string texto = *readFile(arq);
  auto at = texto.find("4294967294");
  ASSERT_NE(at, std::string::npos);
  // Ten characters is the length of the number being replaced.
  texto.replace(at, 10, "4294967294.0");
  ASSERT_TRUE(writeFileAtomic(arq, texto));

  auto depois = novo();
  // A restart-needing boost still in the record makes reiniciar true; after Desfazer it turns
  // false.
  EXPECT_TRUE(depois->Situacao({})["reiniciar"].get<bool>());
  EXPECT_TRUE(depois->Desfazer().empty());
  EXPECT_EQ(mundo.reg[multimidia + "\\NetworkThrottlingIndex"], Valor(4294967295u - 1));
  EXPECT_EQ(mundo.reg[multimidia + "\\SystemResponsiveness"], Valor(20u));
  EXPECT_FALSE(depois->Situacao({})["reiniciar"].get<bool>());
}

TEST_F(Motor, UnreadableOrBrokenRecordFilesStartEmpty) {
  // Text that is not JSON, an object without ativos, and an array all load as an empty record.
  for (const char* texto : {"não é json", "{\"outro\": 1}", "[]"}) {
    ASSERT_TRUE(writeFileAtomic(joinPath(pasta.path(), "boost.json"), texto));
    EXPECT_FALSE(novo()->Situacao({})["reiniciar"].get<bool>()) << texto;
    EXPECT_EQ(novo()->Situacao({})["ligados"], 0) << texto;
  }
}

// Each of the three writes of dicas sees all three previous values already in the file, so the
// record is complete before the registry changes.
TEST_F(Motor, ThePreviousValueIsOnDiskBeforeTheFirstWrite) {
  auto motor = novo();
  std::vector<std::size_t> registrados;
  mundo.antesDeGravar = [&](const std::string&) {
    registrados.push_back(arquivo()["ativos"]["dicas"]["antes"].size());
  };
  ASSERT_TRUE(motor->Ligar("dicas", true));
  EXPECT_EQ(registrados, (std::vector<std::size_t>{3, 3, 3}));
}

// Level 1 with AllowAutoGameMode unwritable: the error names the boost, the other five level-1
// boosts are on, and the value written before the failure stays until undone.
TEST_F(Motor, AFailingTweakIsReportedWhileTheOthersApplyAndItsPartIsUndone) {
  mundo.naoGrava.insert(gameBar + "\\AllowAutoGameMode");
  auto motor = novo();
  std::vector<std::string> erros = motor->Nivel(1);
  EXPECT_EQ(erros, std::vector<std::string>{"Modo de Jogo do Windows: acesso negado"});
  auto on = ligados(motor->Situacao({}));
  for (const char* id : {"energia", "gravacao-xbox", "prioridade-jogo", "ram-jogo", "menu-rapido"})
    EXPECT_TRUE(on[id]) << id;
  EXPECT_FALSE(on["modo-jogo"]);
  EXPECT_EQ(mundo.reg[gameBar + "\\AutoGameModeEnabled"], Valor(1u)); // written before the failure

  // The undo of the half-applied boost fails too: the whole record stays for the next attempt.
  mundo.naoApaga.insert(gameBar + "\\AutoGameModeEnabled");
  // With one delete failing, both previous-value entries of modo-jogo stay recorded. The retry
  // then empties the registry and brings the plan back to economico, which energia had switched
  // from within level 1.
  EXPECT_EQ(motor->Desfazer(), std::vector<std::string>{"Modo de Jogo do Windows: acesso negado"});
  EXPECT_EQ(arquivo()["ativos"]["modo-jogo"]["antes"].size(), 2u);
  mundo.naoApaga.clear();
  EXPECT_TRUE(motor->Desfazer().empty());
  EXPECT_TRUE(mundo.reg.empty());
  EXPECT_EQ(mundo.ativo, economico);
}

// The record keeps the scheme from before the first switch and the one switched to. A hand switch
// in between turns the boost off, reapplying keeps the first scheme, and undoing returns to it.
// That is three switches in all.
TEST_F(Motor, ThePowerPlanReturnsToTheSchemeOfBeforeTheFirstSwitch) {
  auto motor = novo();
  ASSERT_TRUE(motor->Ligar("energia", true));
  EXPECT_EQ(mundo.ativo, maximo);
  EXPECT_EQ(arquivo()["ativos"]["energia"], (Json{{"plano", economico}, {"usado", maximo}}));
  mundo.ativo = "8c5e7fda-e8bf-4a96-9a85-cf4dec8fe7b0"; // switched by hand meanwhile
  EXPECT_FALSE(motor->Ativo("energia"));
  ASSERT_TRUE(motor->Ligar("energia", true));
  ASSERT_TRUE(motor->Ligar("energia", false));
  EXPECT_EQ(mundo.ativo, economico);
  EXPECT_EQ(mundo.trocas, (std::vector<std::string>{maximo, maximo, economico}));

  // A failing switch returns its message as the error and leaves no energia record.
  mundo.planoFalha = true;
  auto falhou = motor->Ligar("energia", true);
  ASSERT_FALSE(falhou);
  EXPECT_EQ(falhou.error().mensagem, "plano de energia: falhou");
  EXPECT_FALSE(arquivo()["ativos"].contains("energia"));
}

// nagle writes two values under each of the two interfaces. With the interfaces gone, undo still
// reaches both through the recorded paths, while applying finds nothing to set and records
// nothing.
TEST_F(Motor, PerInterfaceValuesAndUnknownIDs) {
  auto motor = novo();
  ASSERT_TRUE(motor->Ligar("nagle", true));
  for (const char* i : {"{aaa}", "{bbb}"})
    for (const char* nome : {"TcpAckFrequency", "TCPNoDelay"})
      EXPECT_EQ(mundo.reg[k("HKLM", ifaces + "\\" + i, nome)], Valor(1u)) << i << nome;
  mundo.interfaces.clear();
  EXPECT_FALSE(motor->Ativo("nagle"));
  ASSERT_TRUE(motor->Ligar("nagle", false)); // the record still names both interfaces
  EXPECT_TRUE(mundo.reg.empty());
  EXPECT_EQ(motor->Ligar("nagle", true).error().mensagem, "nada para ajustar neste PC");
  EXPECT_FALSE(arquivo()["ativos"].contains("nagle"));
  EXPECT_EQ(motor->Ligar("turbo", true).error().mensagem, "ajuste desconhecido");
}

TEST_F(Motor, LevelsAddUpAndNeverTurnHigherBoostsOff) {
  auto motor = novo();
  // A higher-level boost turned on first must survive the level changes below.
  ASSERT_TRUE(motor->Ligar("gpu-agendamento", true));
  EXPECT_TRUE(motor->Nivel(1).empty());
  Json s = motor->Situacao({});
  // Six level-1 boosts plus the one turned on first give 7 of 19. The percentage is 36, so 36.8 is
  // cut down rather than rounded.
  EXPECT_EQ(s["ligados"], 7);
  EXPECT_EQ(s["pct"], 36);
  EXPECT_TRUE(s["reiniciar"].get<bool>());
  EXPECT_EQ(s["niveis"][0], (Json{{"n", 1},
                                  {"nome", "Leve"},
                                  {"total", 6},
                                  {"ligados", 6},
                                  {"para", "p/ PCs até 8 GB ou sem placa de vídeo dedicada"}}));
  // Level totals add up: 6, then 6+8=14, then 14+5=19.
  EXPECT_EQ(s["niveis"][1]["total"], 14);
  EXPECT_EQ(s["niveis"][2]["total"], 19);
  EXPECT_EQ(s["niveis"][2]["ligados"], 7);
  // Sorted by level, catalogue order within one: "menu-rapido" (15th) is the last of level 1.
  EXPECT_EQ(s["itens"][5]["id"], "menu-rapido");
  EXPECT_EQ(s["itens"][6]["id"], "rede-multimidia");
  EXPECT_EQ(s["itens"][0], (Json{{"id", "energia"},
                                 {"nome", "Plano de energia de desempenho"},
                                 {"desc", findBoost("energia")->Desc},
                                 {"grupo", "Desempenho"},
                                 {"nivel", 1},
                                 {"reiniciar", false},
                                 {"ligado", true}}));

  EXPECT_TRUE(motor->Nivel(2).empty());
  EXPECT_TRUE(ligados(motor->Situacao({}))["gpu-agendamento"]);
  // ram-jogo is recorded with an empty object.
  EXPECT_EQ(arquivo()["ativos"]["ram-jogo"], Json::object());
  EXPECT_TRUE(motor->Desfazer().empty());
  EXPECT_EQ(motor->Situacao({})["ligados"], 0);
  EXPECT_TRUE(mundo.reg.empty());
}

} // namespace
} // namespace rivanto
