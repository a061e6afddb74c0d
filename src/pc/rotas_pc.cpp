/*
 * Registers the PC pages' HTTP routes, each behind the token check, and answers them from the App:
 * boost actions, memory trimming, junk cleaning, startup programs, DNS, settings and the
 * diagnostic text. Request bodies go through one size-bounded decoder. Most POSTs carry out an
 * action and then reply with the same state a GET returns. Settings and the remembered DNS are
 * read and changed only under app.mu, while outside tools such as DNS switching and the startup
 * task run outside that lock.
 */
#include "pc/rotas_pc.h"

#include <thread>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/log.h"
#include "base/text.h"
#include "core/api.h"
#include "core/app.h"
#include "pc/abrir_pasta.h"
#include "pc/dns.h"
#include "pc/inicio.h"
#include "pc/limpeza.h"
#include "pc/sistema.h"
#include "window/geometria.h"
#include "window/novo_tamanho.h"

namespace rivanto {
namespace {

// The PC pages' request bodies are small; a longer or broken one leaves every field unset.
constexpr std::size_t corpoPC = 16384;

// A request that is not a POST gets an empty object, so every readMember that follows leaves its
// variable at the default.
Json corpo(const HttpRequest& request) {
  if (request.method != "POST") return Json::object();
  return decodeBounded(request.body, corpoPC);
}

// A GET only reports the state. A bad level, an unknown action or a failed restore point ends the
// request with an error, while failures of a boost itself are listed in "erros" next to the state.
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
      // Only levels 1 to 3 are accepted; a missing "nivel" stays 0 and is refused here.
      if (nivel < 1 || nivel > 3) return falha("nível inválido");
      erros = motor->Nivel(nivel);
    } else if (acao == "desfazer") {
      erros = motor->Desfazer();
    } else if (acao == "restauracao") {
      // The restore point answers on its own and skips the state reply below.
      if (auto criado = app.ambiente.pontoRestauracao(); !criado)
        return std::unexpected(criado.error());
      logf("ponto de restauração criado");
      return Json{{"ok", true}, {"msg", "Ponto de restauração criado."}};
    } else {
      return falha("ação desconhecida");
    }
  }
  Json reply = motor->Situacao(app.sys.get());
  // Null rather than an empty list when nothing failed.
  reply["erros"] = erros.empty() ? Json(nullptr) : Json(erros);
  reply["sys"] = toJson(app.sys.get());
  return reply;
}

Result<Json> ram(App& app, const HttpRequest& request) {
  // A GET returns the system snapshot and trims nothing.
  if (request.method != "POST") return toJson(app.sys.get());
  MotorDeJogo* motor = app.ambiente.motor.get();
  if (!motor) return falha("liberar a memória não está disponível");
  // Free memory is read before trimming so the gain can be measured.
  std::uint64_t antes = app.ambiente.memoriaLivre();
  Result<int> programas = motor->limparMemoria();
  if (!programas) return std::unexpected(programas.error());
  // Windows hands the trimmed pages back to the free list over a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  std::uint64_t depois = app.ambiente.memoriaLivre();
  // Clamped, so that if free memory fell over the wait (for example 2000 MB before and 1900 MB
  // after) the answer is 0 instead of a wrapped unsigned value.
  std::uint64_t livre = depois > antes ? depois - antes : 0;
  // Bytes to MB in whole units: 524288000 bytes logs as 500 MB.
  logf("memória: %d programas, %d MB liberados", *programas, static_cast<int>(livre / 1048576));
  return Json{{"programas", *programas}, {"livre", livre}};
}

Result<Json> limpeza(const HttpRequest& request) {
  // Both measuring and cleaning use the default environment: the real clock, process list and
  // categories.
  if (request.method != "POST") return Json{{"pastas", listToJson(medirLixo())}};
  std::vector<std::string> ids;
  // A missing or unreadable "ids" leaves the list empty, so nothing is cleaned, but the folders
  // are still measured again.
  readMember(corpo(request), "ids", ids);
  Liberado liberado = limparLixo(ids);
  // Measured again after cleaning, so the page shows what is left.
  return Json{{"pastas", listToJson(medirLixo())},
              {"livre", liberado.bytes},
              {"apagados", liberado.arquivos}};
}

Result<Json> inicio(const HttpRequest& request) {
  if (request.method == "POST") {
    std::string id;
    bool ligar = false;
    Json body = corpo(request);
    readMember(body, "id", id);
    readMember(body, "ligar", ligar);
    // A failed change returns before the listing, so the page gets the error instead of the list.
    if (auto mudado = mudarInicio(id, ligar); !mudado) return std::unexpected(mudado.error());
    logf("início com o Windows: %s ligado=%s", id.c_str(), ligar ? "true" : "false");
  }
  auto programas = listarInicio();
  if (!programas) return std::unexpected(programas.error());
  return Json{{"programas", listToJson(*programas)}};
}

bool dnsTrocado(App& app) {
  std::lock_guard lock(app.mu);
  // Whether a previous DNS is remembered, read under the lock.
  return app.settings.DNSAntes.has_value();
}

Result<Json> dns(App& app, const HttpRequest& request) {
  std::string acao;
  std::vector<std::string> ips;
  // The action and addresses are read even on a GET, but only a POST acts on them.
  Json body = corpo(request);
  readMember(body, "acao", acao);
  readMember(body, "ips", ips);
  bool post = request.method == "POST";
  Result<PlacaPrincipal> placa = lerPlacaPrincipal();
  if (post && acao == "medir") {
    // Without an adapter (Linux) the benchmark still times the DNS in use.
    auto atual = placa ? Result<std::vector<std::string>>(placa->Dns) : servidoresEmUso();
    // Reached only when both the adapter and the DNS in use are unreadable; the adapter's error is
    // the one reported.
    if (!atual) return std::unexpected(placa.error());
    return Json{{"provedores", listToJson(medirDNS(*atual))},
                {"placa", placa ? toJson(*placa) : Json(nullptr)},
                {"trocado", dnsTrocado(app)}};
  }
  // Switching, restoring and the plain read all need the adapter.
  if (!placa) return std::unexpected(placa.error());
  if (post && acao == "usar") {
    if (ips.empty()) return falha("escolha um DNS");
    {
      // The first switch remembers what was in use; later ones keep that record.
      std::lock_guard lock(app.mu);
      if (!app.settings.DNSAntes) {
        // Recorded and saved before the switch, so a switch that fails still leaves the old
        // setting remembered.
        app.settings.DNSAntes = *placa;
        saveSettings(app.settings);
      }
    }
    if (auto usado = usarDNS(placa->Indice, ips); !usado) return std::unexpected(usado.error());
    logf("DNS trocado para %s", listaEntreColchetes(ips).c_str());
  } else if (post && acao == "voltar") {
    std::optional<PlacaPrincipal> antes;
    {
      std::lock_guard lock(app.mu);
      antes = app.settings.DNSAntes;
    }
    if (!antes) return falha("o DNS não foi trocado pelo Rivanto");
    // An adapter that had no static DNS gets an empty list back, and its recorded Dns entries are
    // ignored.
    std::vector<std::string> volta = antes->Estatico ? antes->Dns : std::vector<std::string>{};
    if (auto voltou = usarDNS(placa->Indice, volta); !voltou)
      return std::unexpected(voltou.error());
    {
      std::lock_guard lock(app.mu);
      // Cleared only after the restore worked, so a failed restore can be tried again.
      app.settings.DNSAntes.reset();
      saveSettings(app.settings);
    }
    logf("DNS de volta ao que era");
  }
  // The adapter is read again so the reply shows the DNS now in use.
  Result<PlacaPrincipal> agora = lerPlacaPrincipal();
  return Json{{"placa", agora ? toJson(*agora) : Json(nullptr)}, {"trocado", dnsTrocado(app)}};
}

Result<Json> config(App& app, const HttpRequest& request) {
  const Rodar& rodar = app.ambiente.rodar;
  if (request.method == "POST") {
    Json body = corpo(request);
    bool minimizado = false, iniciar = false, recalcular = false, abrir = false;
    std::string janela;
    bool temMinimizado = readMember(body, "minimizado", minimizado);
    bool temIniciar = readMember(body, "iniciarWindows", iniciar);
    bool temJanela = readMember(body, "janela", janela);
    readMember(body, "recalcular", recalcular);
    readMember(body, "abrirPasta", abrir);
    {
      std::lock_guard lock(app.mu);
      // The size is checked before anything is changed, so an invalid size saves nothing.
      if (temJanela && !tamanhoConhecido(janela)) return falha("tamanho inválido");
      if (temMinimizado) app.settings.Minimizado = minimizado;
      if (temJanela) app.settings.Janela = janela;
      saveSettings(app.settings);
      // The stored choice is read back, so the task below uses it even when the body did not send
      // "minimizado".
      minimizado = app.settings.Minimizado;
    }
    // The open window takes the new size at once (a size already waiting wins).
    if (temJanela) novoTamanho().oferecer(tamanhoJanela(janela));
    // A change of the minimised choice alone re-creates an existing task with the new flag.
    if (temIniciar || (temMinimizado && iniciaComWindows(rodar))) {
      // When only the minimised choice changed, the task already exists and stays on.
      bool ligar = temIniciar ? iniciar : true;
      if (auto feito = iniciarComWindows(rodar, ligar, minimizado); !feito)
        return std::unexpected(feito.error());
    }
    // Run after the settings are saved and outside the lock.
    if (recalcular) app.recalcularRotas();
    // Where the folder cannot be shown (Linux), the page says so rather than doing nothing.
    if (abrir)
      if (auto aberta = abrirPasta(dataDir()); !aberta) return std::unexpected(aberta.error());
  }
  // The task query runs an outside tool: asked before the lock, so the state poll never waits.
  bool iniciaJunto = iniciaComWindows(rodar);
  // The lock is held while the reply is built, so the settings fields come from one consistent
  // moment.
  std::lock_guard lock(app.mu);
  return Json{{"usuario", nomeDoUsuario()},
              {"iniciarWindows", iniciaJunto},
              {"minimizado", app.settings.Minimizado},
              {"janela", app.settings.Janela},
              {"autoConnect", app.settings.AutoConnect},
              {"versao", appVersion()},
              {"pasta", dataDir()},
              {"dnsTrocado", app.settings.DNSAntes.has_value()}};
}

} // namespace

// The lambdas keep a reference to app, so app must outlive the router. limpeza and inicio do not
// need app and are passed directly.
void rotasPC(App& app, HttpRouter& router, const std::string& token) {
  router.route("/api/boost", withToken(token, [&app](const HttpRequest& request) {
                 return boost(app, request);
               }));
  router.route("/api/ram",
               withToken(token, [&app](const HttpRequest& request) { return ram(app, request); }));
  router.route("/api/limpeza", withToken(token, limpeza));
  router.route("/api/dns",
               withToken(token, [&app](const HttpRequest& request) { return dns(app, request); }));
  router.route("/api/inicio", withToken(token, inicio));
  router.route("/api/config", withToken(token, [&app](const HttpRequest& request) {
                 return config(app, request);
               }));
  // The request is ignored; any method returns the same text.
  router.route("/api/diagnostico", withToken(token, [&app](const HttpRequest&) -> Result<Json> {
                 return Json{{"texto", app.diagnostico()}};
               }));
}

} // namespace rivanto
