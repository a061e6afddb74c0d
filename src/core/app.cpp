#include "core/app.h"

#include "base/datadir.h"
#include "base/environment.h"
#include "base/log.h"
#include "build_settings.h"
#include "catalog/diagnostico.h"
#include "catalog/ping.h"
#include "discovery/capture.h"
#include "discovery/valve.h"
#include "pc/inicio.h"
#include "pc/memoria.h"
#include "pc/motor_do_pc.h"
#include "tunnel/instalador_wg.h"
#include "tunnel/tunnel.h"
#include "update/atualizacao.h"
#include "update/instalar.h"

namespace rivanto {

Ambiente Ambiente::real() {
  Ambiente a;
  a.admin = rivanto::isElevated;
  a.wireguard = rivanto::wireguardExe;
  a.tunnelRunning = rivanto::tunnelRunning;
  a.tunnelDown = rivanto::tunnelDown;
  a.tunnelUp = rivanto::tunnelUp;
  a.tunnelTransfer = rivanto::tunnelTransfer;
  a.instalarWireGuard = [](const Sinal& stop) {
    return rivanto::instalarWireGuard(instaladorPadrao(stop));
  };
  a.novaProbe = [] { return std::make_shared<Probe>(pingOnce); };
  a.processos = processes;
  a.soquetes = gameSockets;
  a.donosUdp = udpOwners;
  a.capturar = captureUDP;
  a.registro = RegistroAlvo::daVersao();
  a.steamApi = build::steamApi;
  a.geoUrl = build::geoUrl;
  a.sistema = newSysReader;
  a.rodar = rodarDoSistema();
  a.boost = std::make_shared<BoostMotor>(novoSistema(a.rodar), dataDir());
  a.motor = std::make_shared<MotorDoPC>(a.boost);
  a.memoriaLivre = rivanto::memoriaLivre;
  a.instalar = [](const VersaoNova& v) { return rivanto::instalar(v); };
  return a;
}

App::App(Ambiente a) : ambiente(std::move(a)) {
  settings = loadSettings();
  lastSeen = ambiente.clock();
  const Game& first = games().front();
  selectedGame = first.ID;
  gameProbe = ambiente.novaProbe();
  {
    std::lock_guard lock(catalogMu);
    gameProbe->reset(first.PingTarget);
  }
  std::map<std::string, std::shared_ptr<Probe>> byHost;
  for (const Server& server : servers()) {
    auto& probe = byHost[server.Host];
    if (!probe) {
      probe = ambiente.novaProbe();
      probe->reset(server.Host);
    }
    serverProbes[server.ID] = probe;
  }
}

App::~App() {
  stop.fechar();
  tasks_.clear(); // joins
  std::jthread installation;
  {
    std::lock_guard lock(mu);
    installation = std::move(wgTask_);
  }
  // Joined here, outside mu: the installation takes mu to record how it ended.
}

void App::run() {
  garantirWireGuard();

  tasks_.emplace_back([this, probe = gameProbe] { probe->run(stop); });
  if (ambiente.sistema) tasks_.emplace_back([this] { sys.run(stop, ambiente.sistema()); });
  bool minimizado;
  {
    std::lock_guard lock(mu);
    minimizado = settings.Minimizado;
  }
  // A start-up task of the program's earlier name moves to the current one.
  tasks_.emplace_back([this, minimizado] { migrarInicio(ambiente.rodar, minimizado); });

  loadLiveRoutes(true);
  if (!ambiente.geoUrl.empty())
    tasks_.emplace_back([this] {
      auto found = lookupLocation(*ambiente.web(), ambiente.geoUrl);
      std::lock_guard lock(mu);
      if (found) location = *found;
    });
  tasks_.emplace_back([this] { autoLoop(); });
  tasks_.emplace_back([this] { monitorLoop(); });

  tasks_.emplace_back([this] { registroLoop(); });
  // Set before the task starts, so the page and game detection see the start-up check at once.
  setAtualizacao([](Atualizacao& a) {
    a.Estado = "procurando";
    a.Inicio = true;
  });
  tasks_.emplace_back([this] { atualizacaoLoop(); });

  std::vector<Probe*> started;
  for (const auto& [id, probe] : serverProbes) {
    if (std::find(started.begin(), started.end(), probe.get()) != started.end()) continue;
    started.push_back(probe.get());
    tasks_.emplace_back([this, probe] { probe->run(stop); });
  }

  tasks_.emplace_back([this] {
    while (!stop.esperarPor(std::chrono::seconds(5)))
      reaimGameProbe();
  });

  // The counters come from an outside tool: sampled here, once a second while connected, so the
  // state poll only reads the last sample and never waits for the tool under mu.
  tasks_.emplace_back([this] {
    while (!stop.esperarPor(std::chrono::seconds(1)))
      sampleTransfer();
  });
}

void App::loadLiveRoutes(bool atStart) {
  if (ambiente.steamApi.empty()) return;
  for (Game& game : games()) {
    auto fetch = [&game, transport = ambiente.web(), api = ambiente.steamApi] {
      loadValveRoutes(game, *transport, api);
    };
    // At start the fetch belongs to the App's tasks; a recalculation's fetch holds nothing of the
    // App and may outlive it by a few seconds.
    if (atStart)
      tasks_.emplace_back(fetch);
    else
      std::thread(fetch).detach();
  }
}

void App::reaimGameProbe() {
  std::lock_guard lock(mu);
  Game* game = gameByID(selectedGame);
  if (!game) return;
  std::string target;
  {
    std::lock_guard catalog(catalogMu);
    target = game->PingTarget;
  }
  gameProbe->retarget(target);
}

void App::shutdown() {
  // Only the first caller closes the two signals, stop first.
  if (stop.fechar()) quit.fechar();
}

} // namespace rivanto
