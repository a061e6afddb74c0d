// The PC pages' routes of the real rivanto on Linux: the boost summary and its actions, the
// Windows-only tweaks answered as such, and the memory figures.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/json.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

// The exact text the server puts in "erros" for each tweak it turns down for needing Windows; the
// tests compare whole arrays of it, so the number of copies is the number of refused tweaks.
const std::string soNoWindows = "este ajuste só existe no Windows";

// Each test gets a fresh temporary data folder and a rivanto process started on it. The members
// are built in the order they are declared, so data must stay above rivanto, which reads its path.
class Pc : public ::testing::Test {
protected:
  // Stops the test at once, with the process's own output, when the launch failed, so later
  // failures are never a failed start in disguise.
  void SetUp() override { ASSERT_TRUE(rivanto.started()) << rivanto.output(); }

  // A status other than 200 is recorded as a failure, but the body is still parsed and returned,
  // so the caller's checks on "erros" still run.
  Json boost(const std::string& body) {
    Reply reply = rivanto.post("/api/boost", body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body);
  }
  // Expects a 400 and returns its "error" member; a reply object without one yields "?", which
  // then fails the caller's comparison instead of throwing.
  std::string error(const std::string& path, const std::string& body) {
    Reply reply = rivanto.post(path, body);
    EXPECT_EQ(reply.status, 400) << reply.body;
    return Json::parse(reply.body).value("error", "?");
  }
  // Finds the item with this id in the summary's "itens" and returns its "ligado" flag. An id that
  // is not listed is a failure of its own, reported with the id, and counts as off.
  static bool ligado(const Json& situacao, const std::string& id) {
    for (const Json& item : situacao["itens"])
      if (item["id"] == id) return item["ligado"].get<bool>();
    ADD_FAILURE() << id;
    return false;
  }

  TempDir data;
  RivantoProcess rivanto{data.path()};
};

// The data folder starts empty, so nothing is on yet and the full list of items is shown.
TEST_F(Pc, TheBoostSummaryAndItsActions) {
  Reply got = rivanto.get("/api/boost");
  ASSERT_EQ(got.status, 200);
  Json s = Json::parse(got.body);
  EXPECT_TRUE(s["erros"].is_null());
  EXPECT_EQ(s["itens"].size(), 19u);
  EXPECT_EQ(s["ligados"], 0);
  // The level at index 2 counts all 19 items, the same number as the list.
  EXPECT_EQ(s["niveis"][2]["total"], 19);
  EXPECT_EQ(s["recomendado"], 1); // no graphics card name on Linux
  EXPECT_GT(s["sys"]["ramTotalGB"].get<double>(), 0);

  // Registry tweaks and power plans do not exist here; the in-app ones do.
  EXPECT_EQ(boost(R"({"acao":"um","id":"mouse","ligar":true})")["erros"],
            Json::array({soNoWindows}));
  // Level 1 here gives four Windows-only refusals and turns on the two tweaks that run inside the
  // program; the energy one stays off.
  Json leve = boost(R"({"acao":"nivel","nivel":1})");
  EXPECT_EQ(leve["erros"], Json::array({soNoWindows, soNoWindows, soNoWindows, soNoWindows}));
  EXPECT_TRUE(ligado(leve, "prioridade-jogo"));
  EXPECT_TRUE(ligado(leve, "ram-jogo"));
  EXPECT_FALSE(ligado(leve, "energia"));
  EXPECT_EQ(leve["ligados"], 2);
  EXPECT_EQ(leve["pct"], 10);
  // Only refused tweaks could have asked for a restart, and none of them was applied.
  EXPECT_FALSE(leve["reiniciar"].get<bool>()); // the refused tweaks left no record

  // The record in <data>/ZUVEL/boost.json lists only the tweaks that were really applied, each
  // with an empty object of saved state.
  Json record = Json::parse(readText(joinPath(joinPath(data.path(), "ZUVEL"), "boost.json")));
  EXPECT_EQ(record, (Json{{"ativos",
                           {{"prioridade-jogo", Json::object()}, {"ram-jogo", Json::object()}}}}));

  // An unknown tweak id under "um" is not a 400: the reply is a normal 200 summary with the reason
  // in "erros", unlike an unknown action.
  EXPECT_EQ(boost(R"({"acao":"um","id":"turbo","ligar":true})")["erros"],
            Json::array({"ajuste desconhecido"}));
  // Undoing turns off both applied tweaks and reports no errors.
  Json desfeito = boost(R"({"acao":"desfazer"})");
  EXPECT_TRUE(desfeito["erros"].is_null());
  EXPECT_EQ(desfeito["ligados"], 0);
}

TEST_F(Pc, RefusedBoostRequests) {
  // The level is checked at both edges: 0 and 4 are refused, while level 1 is accepted in the test
  // above.
  EXPECT_EQ(error("/api/boost", R"({"acao":"nivel","nivel":0})"), "nível inválido");
  EXPECT_EQ(error("/api/boost", R"({"acao":"nivel","nivel":4})"), "nível inválido");
  EXPECT_EQ(error("/api/boost", R"({"acao":"turbo"})"), "ação desconhecida");
  // A body that does not parse gets the same answer as an unknown action, since no action can be
  // read from it.
  EXPECT_EQ(error("/api/boost", "not json"), "ação desconhecida");
  // A body past the reader's limit is read as no body at all.
  EXPECT_EQ(error("/api/boost", R"({"acao":"desfazer","x":")" + std::string(20000, 'a') + "\"}"),
            "ação desconhecida");
  // The restore point is refused as a whole request with its own message, not listed in "erros".
  EXPECT_EQ(error("/api/boost", R"({"acao":"restauracao"})"),
            "o ponto de restauração só existe no Windows");
  // With false as post's third argument, both routes answer 403 even though undo would otherwise
  // succeed, so that check comes before any action is carried out.
  for (const char* path : {"/api/boost", "/api/ram"})
    EXPECT_EQ(rivanto.post(path, R"({"acao":"desfazer"})", false).status, 403) << path;
}

TEST_F(Pc, MemoryFigures) {
  Reply got = rivanto.get("/api/ram");
  ASSERT_EQ(got.status, 200);
  Json sys = Json::parse(got.body);
  EXPECT_GT(sys["ramTotalGB"].get<double>(), 0);
  // On Linux the figures can be read, but the trimming action is refused with a 400.
  EXPECT_EQ(error("/api/ram", "{}"), "liberar a memória dos outros programas só existe no Windows");
}

TEST_F(Pc, WindowsOnlyPagesSaySo) {
  // An id in the "usuario|" form reaches the Windows-only refusal, while a bare name is turned
  // down as unknown, so the id's form is checked before the platform.
  EXPECT_EQ(error("/api/inicio", R"({"id":"usuario|Discord","ligar":false})"),
            "os programas que iniciam com o Windows só existem no Windows");
  EXPECT_EQ(error("/api/inicio", R"({"id":"Discord","ligar":false})"), "programa desconhecido");
  EXPECT_EQ(rivanto.get("/api/inicio").status, 400);
  EXPECT_EQ(error("/api/dns", R"({"acao":"voltar"})"), "trocar o DNS só existe no Windows");
  EXPECT_EQ(error("/api/config", R"({"iniciarWindows":true})"),
            "iniciar junto com o Windows só existe no Windows");
  EXPECT_EQ(error("/api/config", R"({"abrirPasta":true})"), "abrir a pasta só existe no Windows");
}

TEST_F(Pc, SettingsPageSavesAndShowsAgain) {
  Reply got = rivanto.get("/api/config");
  ASSERT_EQ(got.status, 200);
  Json c = Json::parse(got.body);
  EXPECT_EQ(c["versao"], "0.9.7");
  EXPECT_EQ(c["pasta"], joinPath(data.path(), "ZUVEL"));
  EXPECT_FALSE(c["iniciarWindows"].get<bool>());
  EXPECT_FALSE(c["usuario"].get<std::string>().empty());
  // A fresh folder has no saved window size, so "janela" is empty.
  EXPECT_EQ(c["janela"], "");

  // The size is refused, and the whole request with it: the next read shows that "minimizado" was
  // not saved either.
  EXPECT_EQ(error("/api/config", R"({"janela":"800x600","minimizado":true})"), "tamanho inválido");
  EXPECT_FALSE(Json::parse(rivanto.get("/api/config").body)["minimizado"].get<bool>());

  // An accepted size is echoed in the reply, shown again by a later GET and written to
  // <data>/ZUVEL/config.json.
  Reply set = rivanto.post("/api/config", R"({"janela":"1440x900","minimizado":true})");
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(Json::parse(set.body)["janela"], "1440x900");
  Json again = Json::parse(rivanto.get("/api/config").body);
  EXPECT_TRUE(again["minimizado"].get<bool>());
  EXPECT_EQ(again["janela"], "1440x900");
  Json file = Json::parse(readText(joinPath(joinPath(data.path(), "ZUVEL"), "config.json")));
  EXPECT_EQ(file["janela"], "1440x900");
  // An explicit false is a change; an absent member is not.
  ASSERT_EQ(rivanto.post("/api/config", R"({"minimizado":false})").status, 200);
  again = Json::parse(rivanto.get("/api/config").body);
  EXPECT_FALSE(again["minimizado"].get<bool>());
  EXPECT_EQ(again["janela"], "1440x900");
}

// Uses no fixture because this process needs its own environment: LOCALAPPDATA points at a
// temporary folder, and TMP and TEMP are empty.
TEST(PcLimpeza, MeasuresAndCleansTheChosenCategories) {
  TempDir data, local;
  namespace fs = std::filesystem;
  fs::path shaders = fs::path(local.path()) / "D3DSCache" / "jogo";
  fs::create_directories(shaders);
  std::ofstream(shaders / "velho.bin") << std::string(3000, 'x');
  std::ofstream(shaders / "novo.bin") << std::string(500, 'x');
  // The 3000-byte file is set two hours back and the 500-byte one is new, so only the old one is
  // measured and deleted.
  fs::last_write_time(shaders / "velho.bin",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  RivantoProcess rivanto(data.path(), {{"LOCALAPPDATA", local.path()}, {"TMP", ""}, {"TEMP", ""}});
  ASSERT_TRUE(rivanto.started()) << rivanto.output();

  // Returns the "pastas" entry with this id, or a null Json when it is absent, so a missing
  // category fails the whole-object comparison.
  auto categoria = [](const Json& reply, const std::string& id) {
    for (const Json& p : reply["pastas"])
      if (p["id"] == id) return p;
    return Json();
  };
  Json medido = Json::parse(rivanto.get("/api/limpeza").body);
  EXPECT_EQ(categoria(medido, "shaders"),
            (Json{{"id", "shaders"},
                  {"nome", "Cache de shaders"},
                  {"desc", "Shaders guardados pelo DirectX e pelos drivers da NVIDIA e da AMD. O "
                           "jogo refaz os que precisar."},
                  {"icone", "chip"},
                  {"bytes", 3000},
                  {"arquivos", 1}}));
  // The reply gives the freed bytes and the deleted count, then the categories measured again:
  // shaders drops to 0 because the new file never counted.
  Reply limpo = rivanto.post("/api/limpeza", R"({"ids":["shaders"]})");
  ASSERT_EQ(limpo.status, 200) << limpo.body;
  Json r = Json::parse(limpo.body);
  EXPECT_EQ(r["livre"], 3000);
  EXPECT_EQ(r["apagados"], 1);
  EXPECT_EQ(categoria(r, "shaders")["bytes"], 0);
  EXPECT_FALSE(fs::exists(shaders / "velho.bin"));
  EXPECT_TRUE(fs::exists(shaders / "novo.bin"));
}

TEST_F(Pc, DiagnosticText) {
  Reply got = rivanto.get("/api/diagnostico");
  ASSERT_EQ(got.status, 200);
  std::string texto = Json::parse(got.body)["texto"];
  // The text opens with the program's name and version and its administrator flag, then ends with
  // the last lines of the log, including the start line.
  EXPECT_TRUE(texto.starts_with("Rivanto 0.9.7 · administrador=")) << texto;
  EXPECT_NE(texto.find("\núltimas linhas do registro:\n"), std::string::npos);
  EXPECT_NE(texto.find("Rivanto 0.9.7 iniciando"), std::string::npos); // the log's own lines
}

} // namespace
} // namespace rivanto::testing
