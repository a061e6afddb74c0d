// The PC pages' routes of the real rivanto on Linux: the boost summary and its actions, the
// Windows-only tweaks answered as such, and the memory figures.
#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/json.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

// The refusal text each Windows-only tweak adds to "erros"; the number of copies in an array is
// the number of tweaks refused.
const std::string soNoWindows = "este ajuste só existe no Windows";

// The data folder is declared before the process so it exists when the process is started on its
// path.
class Pc : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(rivanto.started()) << rivanto.output(); }

  Json boost(const std::string& body) {
    Reply reply = rivanto.post("/api/boost", body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body);
  }
  std::string error(const std::string& path, const std::string& body) {
    Reply reply = rivanto.post(path, body);
    EXPECT_EQ(reply.status, 400) << reply.body;
    // A reply object with no "error" member gives "?", which fails the caller's comparison instead
    // of throwing.
    return Json::parse(reply.body).value("error", "?");
  }
  // An id missing from "itens" is reported as a failure and reads as off.
  static bool ligado(const Json& situacao, const std::string& id) {
    for (const Json& item : situacao["itens"])
      if (item["id"] == id) return item["ligado"].get<bool>();
    ADD_FAILURE() << id;
    return false;
  }

  TempDir data;
  RivantoProcess rivanto{data.path()};
};

TEST_F(Pc, TheBoostSummaryAndItsActions) {
  Reply got = rivanto.get("/api/boost");
  ASSERT_EQ(got.status, 200);
  Json s = Json::parse(got.body);
  EXPECT_TRUE(s["erros"].is_null());
  EXPECT_EQ(s["itens"].size(), 19u);
  EXPECT_EQ(s["ligados"], 0);
  EXPECT_EQ(s["niveis"][2]["total"], 19);
  EXPECT_EQ(s["recomendado"], 1); // no graphics card name on Linux
  EXPECT_GT(s["sys"]["ramTotalGB"].get<double>(), 0);

  // Registry tweaks and power plans do not exist here; the in-app ones do.
  EXPECT_EQ(boost(R"({"acao":"um","id":"mouse","ligar":true})")["erros"],
            Json::array({soNoWindows}));
  // Level 1 yields four refusals and two tweaks turned on; "pct" and "ligados" reflect only the
  // two.
  Json leve = boost(R"({"acao":"nivel","nivel":1})");
  EXPECT_EQ(leve["erros"], Json::array({soNoWindows, soNoWindows, soNoWindows, soNoWindows}));
  EXPECT_TRUE(ligado(leve, "prioridade-jogo"));
  EXPECT_TRUE(ligado(leve, "ram-jogo"));
  EXPECT_FALSE(ligado(leve, "energia"));
  EXPECT_EQ(leve["ligados"], 2);
  EXPECT_EQ(leve["pct"], 10);
  EXPECT_FALSE(leve["reiniciar"].get<bool>()); // the refused tweaks left no record

  // Only applied tweaks are recorded, each with an empty object.
  Json record = Json::parse(readText(joinPath(joinPath(data.path(), "ZUVEL"), "boost.json")));
  EXPECT_EQ(record, (Json{{"ativos",
                           {{"prioridade-jogo", Json::object()}, {"ram-jogo", Json::object()}}}}));

  // An unknown id under "um" still gets 200, with the reason in "erros".
  EXPECT_EQ(boost(R"({"acao":"um","id":"turbo","ligar":true})")["erros"],
            Json::array({"ajuste desconhecido"}));
  Json desfeito = boost(R"({"acao":"desfazer"})");
  EXPECT_TRUE(desfeito["erros"].is_null());
  EXPECT_EQ(desfeito["ligados"], 0);
}

TEST_F(Pc, RefusedBoostRequests) {
  EXPECT_EQ(error("/api/boost", R"({"acao":"nivel","nivel":0})"), "nível inválido");
  EXPECT_EQ(error("/api/boost", R"({"acao":"nivel","nivel":4})"), "nível inválido");
  EXPECT_EQ(error("/api/boost", R"({"acao":"turbo"})"), "ação desconhecida");
  // A body that does not parse reads as having no action.
  EXPECT_EQ(error("/api/boost", "not json"), "ação desconhecida");
  // A body past the reader's limit is read as no body at all.
  EXPECT_EQ(error("/api/boost", R"({"acao":"desfazer","x":")" + std::string(20000, 'a') + "\"}"),
            "ação desconhecida");
  EXPECT_EQ(error("/api/boost", R"({"acao":"restauracao"})"),
            "o ponto de restauração só existe no Windows");
  // With post's third argument false, a request that would otherwise succeed gets 403 on both
  // routes.
  for (const char* path : {"/api/boost", "/api/ram"})
    EXPECT_EQ(rivanto.post(path, R"({"acao":"desfazer"})", false).status, 403) << path;
}

TEST_F(Pc, MemoryFigures) {
  Reply got = rivanto.get("/api/ram");
  ASSERT_EQ(got.status, 200);
  Json sys = Json::parse(got.body);
  EXPECT_GT(sys["ramTotalGB"].get<double>(), 0);
  // Reading the figures works on Linux; trimming other programs' memory is refused.
  EXPECT_EQ(error("/api/ram", "{}"), "liberar a memória dos outros programas só existe no Windows");
}

} // namespace
} // namespace rivanto::testing
