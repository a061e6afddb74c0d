#include "pc/rotas_pc.h"

#include <thread>

#include "base/log.h"
#include "core/api.h"
#include "core/app.h"
#include "pc/sistema.h"

namespace rivanto {
namespace {

// The PC pages' request bodies are small; a longer or broken one leaves every field unset.
constexpr std::size_t corpoPC = 16384;

Json corpo(const HttpRequest& request) {
  if (request.method != "POST") return Json::object();
  return decodeBounded(request.body, corpoPC);
}

Result<Json> boost(App& app, const HttpRequest& request) {
  BoostMotor* motor = app.ambiente.boost.get();
  if (!motor) return falha("os ajustes do PC não estão disponíveis");
  std::vector<std::string> erros;
  if (request.method == "POST") {
    Json body = corpo(request);
    std::string acao, id;
    int nivel = 0;
    bool ligar = false;
    readMember(body, "acao", acao);
    readMember(body, "nivel", nivel);
    readMember(body, "id", id);
    readMember(body, "ligar", ligar);
    if (acao == "um") {
      if (auto feito = motor->Ligar(id, ligar); !feito) erros.push_back(feito.error().mensagem);
    } else if (acao == "nivel") {
      if (nivel < 1 || nivel > 3) return falha("nível inválido");
      erros = motor->Nivel(nivel);
    } else if (acao == "desfazer") {
      erros = motor->Desfazer();
    } else if (acao == "restauracao") {
      if (auto criado = criarPontoRestauracao(app.ambiente.rodar); !criado)
        return std::unexpected(criado.error());
      logf("ponto de restauração criado");
      return Json{{"ok", true}, {"msg", "Ponto de restauração criado."}};
    } else {
      return falha("ação desconhecida");
    }
  }
  Json reply = motor->Situacao(app.sys.get());
  reply["erros"] = erros.empty() ? Json(nullptr) : Json(erros);
  reply["sys"] = toJson(app.sys.get());
  return reply;
}

Result<Json> ram(App& app, const HttpRequest& request) {
  if (request.method != "POST") return toJson(app.sys.get());
  MotorDeJogo* motor = app.ambiente.motor.get();
  if (!motor) return falha("liberar a memória não está disponível");
  std::uint64_t antes = app.ambiente.memoriaLivre();
  Result<int> programas = motor->limparMemoria();
  if (!programas) return std::unexpected(programas.error());
  // Windows hands the trimmed pages back to the free list over a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  std::uint64_t depois = app.ambiente.memoriaLivre();
  std::uint64_t livre = depois > antes ? depois - antes : 0;
  logf("memória: %d programas, %d MB liberados", *programas, static_cast<int>(livre / 1048576));
  return Json{{"programas", *programas}, {"livre", livre}};
}

} // namespace

void rotasPC(App& app, HttpRouter& router, const std::string& token) {
  router.route("/api/boost", withToken(token, [&app](const HttpRequest& request) {
                 return boost(app, request);
               }));
  router.route("/api/ram",
               withToken(token, [&app](const HttpRequest& request) { return ram(app, request); }));
}

} // namespace rivanto
