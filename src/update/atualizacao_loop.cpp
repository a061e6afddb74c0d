// The update task: an hourly look for a newer version, and installing a ready one when that
// disturbs nobody (at start while the tunnel is down, later while neither the tunnel nor the game
// runs, or at once when the user asks).
#include <algorithm>
#include <optional>
#include <thread>

#include "base/log.h"
#include "core/app.h"
#include "update/atualizacao.h"
#include "update/baixar.h"
#include "update/procurar.h"

namespace rivanto {

namespace {

constexpr auto entrePassos = std::chrono::seconds(30);
constexpr auto entreChecagens = std::chrono::hours(1);
constexpr auto depoisDeFalha = std::chrono::minutes(15);
constexpr auto procurarNoMinimo = std::chrono::seconds(120);

} // namespace

bool App::estaConectado() {
  std::lock_guard lock(mu);
  return connected;
}

bool App::livreParaAtualizar() {
  std::lock_guard lock(mu);
  return !connected && !gameRunning;
}

void App::instalarAgora(const VersaoNova& v) {
  setAtualizacao([&v](Atualizacao& a) {
    a.Estado = "instalando";
    a.Versao = v.Versao;
    a.Notas = v.Notas;
    a.Pct = 0;
    a.Erro.clear();
  });
  std::this_thread::sleep_for(ambiente.pausaAntesDeInstalar);
  auto instalado = ambiente.instalar(v);
  if (instalado) {
    shutdown();
    return;
  }
  logf("atualização: %s", instalado.error().mensagem.c_str());
  setAtualizacao(Atualizacao{"erro", false, v.Versao, "", 0, instalado.error().mensagem});
}

Despertar App::esperarAtualizacao() {
  // The requests have no wake-up of their own: look at them a few times a second.
  auto fim = std::chrono::steady_clock::now() + entrePassos;
  for (;;) {
    if (atualizarJa.tomar()) return Despertar::atualizarJa;
    if (procurarJa.tomar()) return Despertar::procurarJa;
    auto falta = fim - std::chrono::steady_clock::now();
    if (falta <= std::chrono::steady_clock::duration::zero()) return Despertar::tempo;
    if (stop.esperarPor(
            std::min<std::chrono::steady_clock::duration>(falta, std::chrono::milliseconds(250))))
      return Despertar::parar;
  }
}

void App::atualizacaoLoop() {
  atualizacaoLoop([this] { return esperarAtualizacao(); });
}

void App::atualizacaoLoop(const std::function<Despertar()>& esperar) {
  setAtualizacao([](Atualizacao& a) {
    a.Estado = "procurando";
    a.Inicio = true;
  });
  const ClienteDownload cliente{ambiente.web()};
  auto devida = ambiente.clock();
  std::optional<std::chrono::system_clock::time_point> ultima;
  std::optional<VersaoNova> pendente;
  bool primeira = true;

  // True when the installation went ahead and the program is ending.
  auto instalarPendente = [&] {
    instalarAgora(*pendente);
    if (estadoAtualizacao().Estado == "instalando") return true;
    pendente.reset();
    return false;
  };

  for (;;) {
    auto agora = ambiente.clock();
    if (agora >= devida) {
      ultima = agora;
      devida = agora + entreChecagens;
      auto achada = procurarAtualizacao(cliente, primeira);
      if (!achada) {
        logf("atualização: %s", achada.error().mensagem.c_str());
        devida = ambiente.clock() + depoisDeFalha;
      } else if (*achada) {
        pendente = **achada;
      }
    }
    if (primeira) {
      // At start a game running is no reason to wait: only a tunnel in use is.
      if (pendente && !estaConectado() && instalarPendente()) return;
      setAtualizacao([](Atualizacao& a) {
        a.Inicio = false;
        if (a.Estado == "procurando") a.Estado.clear();
      });
      primeira = false;
    }
    if (pendente && livreParaAtualizar() && instalarPendente()) return;

    switch (esperar()) {
    case Despertar::tempo:
      break;
    case Despertar::atualizarJa:
      if (pendente) {
        // As the user's own disconnection: auto-connect does not bring the tunnel back.
        (void)disconnect(true);
        if (instalarPendente()) return;
      }
      break;
    case Despertar::procurarJa:
      if (!pendente && (!ultima || ambiente.clock() - *ultima >= procurarNoMinimo))
        devida = ambiente.clock();
      break;
    case Despertar::parar:
      return;
    }
  }
}

} // namespace rivanto
