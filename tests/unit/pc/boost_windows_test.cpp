// Every registry tweak of the catalogue applied and undone through the real /api/boost route,
// against Wine's real registry, and read back with reg.exe: the catalogue's values while on,
// exactly the earlier ones (or none) afterwards.
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/http_server.h"
#include "base/text.h"
#include "base/windows_registry.h"
#include "core/api.h"
#include "pc/motor_do_pc.h"
#include "support/fake_rodar.h"
#include "support/http_client.h"
#include "support/temp_dir.h"
#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

const std::string interfaces = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";

// What reg.exe shows for one value: "REG_DWORD 0x1", "REG_SZ texto", or "" when it is missing.
std::string regQuery(const ValorReg& v) {
  std::string raiz = v.Raiz == "HKLM" ? "HKLM\\" : "HKCU\\";
  Execucao q = runHidden(systemTool("reg"), {"query", raiz + v.Caminho, "/v", v.Nome});
  if (!q.ok()) return "";
  for (const std::string& linha : splitLines(q.saida)) {
    std::string_view l = trimSpace(linha);
    if (!l.starts_with(v.Nome + " ")) continue;
    std::string resto(trimSpace(l.substr(v.Nome.size())));
    std::smatch m;
    if (std::regex_match(resto, m, std::regex("(REG_[A-Z_]+)\\s*(.*)")))
      return m[1].str() + " " + m[2].str();
  }
  return "?";
}

std::string esperado(const ValorReg& v) {
  return v.EhTexto ? "REG_SZ " + v.Texto : "REG_DWORD " + formatText("0x%x", v.Num);
}

class BoostWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // One network interface of the test's own, so the per-interface tweak has somewhere to go.
    std::random_device random;
    iface_ = "{rivanto-teste-" + std::to_string(random()) + "}";
    ASSERT_TRUE(gravarRegistro(HKEY_LOCAL_MACHINE, interfaces + "\\" + iface_, "Teste", 1u));
    // A value that exists before, in another form than the target, must come back as it was.
    ASSERT_TRUE(gravarRegistro(HKEY_CURRENT_USER, "Control Panel\\Desktop", "MenuShowDelay",
                               std::string("400")));

    Ambiente a = world_.ambiente();
    a.boost = std::make_shared<BoostMotor>(novoSistema(rodar_.rodar()), pasta_.path());
    a.motor = std::make_shared<MotorDoPC>(a.boost);
    app_ = std::make_unique<App>(std::move(a));
    HttpRouter router;
    routes(*app_, router, token_);
    auto server = HttpServer::listen("127.0.0.1", 0);
    ASSERT_TRUE(server);
    server_ = std::move(*server);
    server_->serve(std::move(router));
  }
  void TearDown() override {
    if (server_) server_->close();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, toWide(interfaces + "\\" + iface_).c_str());
  }

  Json post(const std::string& body) {
    testing::Reply r = testing::httpRequest(server_->address(), "POST", "/api/boost",
                                            {{"X-Zuvel-Token", token_}}, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return decodeLenient(r.body);
  }

  // Every registry value of the catalogue on this PC, per-interface ones once per interface.
  std::vector<ValorReg> todos() {
    std::vector<ValorReg> lista;
    auto nomes = subchavesRegistro(HKEY_LOCAL_MACHINE, interfaces);
    for (const Boost& b : boosts())
      for (ValorReg v : b.Regs) {
        if (!b.PorRede) {
          lista.push_back(v);
          continue;
        }
        for (const std::string& nome : nomes.value_or(std::vector<std::string>{})) {
          v.Caminho = interfaces + "\\" + nome;
          lista.push_back(v);
        }
      }
    return lista;
  }

  testing::DataDir data_;
  testing::FakeWorld world_;
  testing::FakeRodar rodar_; // no powercfg: the power plan fails as on a PC without one
  testing::TempDir pasta_;
  std::string token_ = std::string(32, 'a');
  std::string iface_;
  std::unique_ptr<App> app_;
  std::unique_ptr<HttpServer> server_;
};

TEST_F(BoostWindows, EveryRegistryTweakAppliedAndUndoneThroughTheApi) {
  std::vector<ValorReg> valores = todos();
  ASSERT_GE(valores.size(), 28u); // 26 values, and two for each network interface
  std::vector<std::string> antes;
  for (const ValorReg& v : valores)
    antes.push_back(regQuery(v));
  EXPECT_EQ(antes[0], ""); // GameBar's value does not exist in a fresh prefix

  Json aplicado = post(R"({"acao":"nivel","nivel":3})");
  ASSERT_EQ(aplicado["erros"].size(), 1u) << aplicado["erros"].dump(); // the power plan only
  EXPECT_EQ(aplicado["ligados"], 18);
  for (const ValorReg& v : valores)
    EXPECT_EQ(regQuery(v), esperado(v)) << v.Caminho << "\\" << v.Nome;

  Json desfeito = post(R"({"acao":"desfazer"})");
  EXPECT_TRUE(desfeito["erros"].is_null()) << desfeito["erros"].dump();
  for (std::size_t i = 0; i < valores.size(); ++i)
    EXPECT_EQ(regQuery(valores[i]), antes[i]) << valores[i].Caminho << "\\" << valores[i].Nome;
  EXPECT_EQ(regQuery({"HKCU", "Control Panel\\Desktop", "MenuShowDelay", 0, "", true}),
            "REG_SZ 400");
}

} // namespace
} // namespace rivanto
