// The one central object: what the program knows and does right now, shared by the request
// handlers and the background tasks under the one mutex `mu`.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/erro.h"
#include "base/json.h"
#include "base/sinal.h"
#include "catalog/catalog.h"
#include "catalog/location.h"
#include "catalog/options.h"
#include "catalog/stats.h"
#include "core/settings.h"
#include "core/versao.h"
#include "discovery/flow.h"
#include "discovery/procs.h"
#include "discovery/sockets.h"
#include "pc/boost_motor.h"
#include "pc/motor_jogo.h"
#include "pc/sistema.h"
#include "registry/cliente.h"
#include "registry/registro.h"
#include "sysmon/sysmon.h"
#include "tunnel/conf.h"
#include "tunnel/instalacao_wg.h"
#include "update/baixar.h"
#include "update/procurar.h"

namespace rivanto {

// What App needs from the world outside the process, so tests can stand in for it.
struct Ambiente {
  Clock clock = systemClock();
  std::function<bool()> admin;            // the process runs elevated
  std::function<std::string()> wireguard; // WireGuard's executable, empty when missing
  std::function<bool()> tunnelRunning;
  std::function<Result<>()> tunnelDown;
  std::function<Result<>(const std::string&)> tunnelUp;
  std::function<Transfer()> tunnelTransfer;
  // Installs WireGuard, blocking; `stop` closing cuts its waits short.
  std::function<Result<>(const Sinal& stop)> instalarWireGuard;
  std::function<std::shared_ptr<Probe>()> novaProbe; // a new, idle probe
  // The machine's processes and sockets, and a capture of UDP traffic on some ports.
  std::function<Processos()> processos = [] { return Processos{}; };
  std::function<std::vector<Flow>(const Pids&)> soquetes = [](const Pids&) {
    return std::vector<Flow>{};
  };
  std::function<std::map<int, std::uint32_t>()> donosUdp = [] {
    return std::map<int, std::uint32_t>{};
  };
  std::function<Result<std::vector<Flow>>(const std::vector<int>&, std::chrono::milliseconds)>
      capturar;
  std::shared_ptr<MotorDeJogo> motor; // PC tuning's hooks for a running game; none unless given
  // PC tuning: the boost engine (none unless given), the system's console tools (none run unless
  // given), and the free physical memory in bytes.
  std::shared_ptr<BoostMotor> boost;
  Rodar rodar = [](const std::string& programa, const std::vector<std::string>&) {
    return Execucao{"", Erro{programa + ": indisponível"}, -1};
  };
  std::function<std::uint64_t()> memoriaLivre = [] { return std::uint64_t{0}; };
  // A system restore point (minutes of PowerShell on a real PC).
  std::function<Result<>()> pontoRestauracao = [] { return criarPontoRestauracao(); };
  // Outside services other than the registry: how requests reach them, and where they are (none
  // unless given).
  std::function<std::shared_ptr<HttpTransport>()> web = [] { return newHttpTransport(); };
  std::string steamApi;
  std::string geoUrl;
  RegistroAlvo registro; // no registry unless given one
  std::chrono::steady_clock::duration esperaRegistro = std::chrono::seconds(60); // between requests
  // What the system monitor reads the machine through; no monitor runs without one.
  std::function<std::unique_ptr<SysReader>()> sistema;
  // Installs a downloaded, verified version in place of the running program; success means the
  // new one is starting and this one should end. None unless given. The pause before it lets the
  // page show that the installation is starting.
  std::function<Result<>(const VersaoNova&)> instalar = [](const VersaoNova&) -> Result<> {
    return falha("não sei onde está o Rivanto.exe");
  };
  std::chrono::milliseconds pausaAntesDeInstalar = std::chrono::seconds(2);
  static Ambiente real();
};

class App {
public:
  explicit App(Ambiente ambiente);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Starts the background tasks and the 5-second re-aim loop; returns at once.
  void run();
  // Makes sure WireGuard is installed or being installed: when it is missing and the process runs
  // elevated, starts one installation in the background unless one is under way. Returns at once.
  void garantirWireGuard();
  // Closes `stop` and then `quit`, once, from any thread.
  void shutdown();
  // The state document the interface polls, as the API sends it (encodeApiJson's text, written
  // directly), and the same document as a value.
  std::string stateReply();
  Json state();
  // Fetches the live relay ranges of the games that route them (at start as tasks of the App).
  void loadLiveRoutes(bool atStart);
  // One pass of the re-aim loop: point the game probe at the selected game's ping target.
  void reaimGameProbe();

  // Ranked relay options, the relay a connection would use (and whether it is automatic), and
  // the game's latency without the tunnel; all three with mu held.
  std::vector<Option> options(const Game& game);
  RelayChoice choiceFor(const Game& game);
  double directMs(const Game& game);

  // Makes the game the one the page and the game probe describe, measuring it afresh; refused
  // while connected or while a connection is being made or taken down. With mu held.
  Result<> selectGameLocked(const Game& game);

  // The connection: bring the tunnel up for a game through a relay ("" or "auto": the
  // automatic choice), take it down, the periodic check, and forgetting calibrations.
  Result<> connect(const std::string& gameID, std::string serverID);
  Result<> disconnect(bool blockAuto);
  void checkConnected();
  void recalcularRotas();
  // At the end of the program: waits for a connection being made, takes the tunnel down and
  // refuses every later connect, so no tunnel outlives the program.
  Result<> closeTunnel();
  // Game detection: one tick every 2 seconds (numbered from 1), and the boosts for a running
  // game's processes.
  void autoLoop();
  void autoTick(int tick);
  void boostsDoJogo(const Pids& pids, bool acabouDeAbrir);
  // The flow monitor: one capture round (answers the wait before the next), and merging flows
  // from a capture of `window` or from the game's sockets into the live table.
  void monitorLoop();
  std::chrono::seconds monitorRound();
  void updateFlows(const std::vector<Flow>& captured, std::chrono::duration<double> window);
  void seeFlows(const Game& game, const std::vector<Flow>& seen);

  // Asks the registry for access to every relay this PC has no usable configuration for, once
  // per start, retrying after a failure until it succeeds or the program stops.
  void registroLoop();
  void setRegistro(const std::string& estado, const std::string& erro);

  // Self-update: the update task (every 30 seconds; by default it waits on its timer, the two
  // requests and stop), one look for a newer version that downloads and verifies it, installing
  // a ready one, and whether nothing stands in the way of that.
  void atualizacaoLoop();
  void atualizacaoLoop(const std::function<Despertar()>& esperar);
  Despertar esperarAtualizacao();
  Result<std::optional<VersaoNova>> procurarAtualizacao(const ClienteDownload& cliente,
                                                        bool inicio);
  void instalarAgora(const VersaoNova& v);
  bool estaConectado();
  bool livreParaAtualizar();
  // The plain-text report for support: the program's situation and the end of the log.
  std::string diagnostico();
  // Reads the tunnel's byte counters (an outside tool, so never under mu) into `transfer`.
  void sampleTransfer();

  std::mutex mu;
  std::string selectedGame;
  bool connected = false;
  std::string connectedGame;
  std::string connectedServer;
  std::chrono::system_clock::time_point connectedAt{};
  std::optional<Stats> baseline;
  std::string lastErr;
  std::vector<std::string> activeRoutes;
  // A bring-up or take-down is under way: the tunnel may be briefly missing without having fallen.
  bool tunnelBusy = false;
  Transfer transfer; // last sample of the tunnel's counters while connected
  std::string learnErr;
  Settings settings;
  std::map<std::string, std::shared_ptr<LiveFlow>> flows;
  bool gameRunning = false;
  std::string gameExe;
  bool autoBlocked = false;
  std::string suggest;
  int suggestHits = 0;
  std::optional<Location> location;
  Registro registro;
  InstalacaoWG wg;
  std::shared_ptr<Probe> gameProbe;
  std::map<std::string, std::shared_ptr<Probe>> serverProbes;
  SysMon sys; // has its own lock, taken after mu
  std::map<std::uint32_t, bool> prioridades;
  Sinal quit;
  Sinal stop;
  Pedido atualizarJa;
  Pedido procurarJa;
  std::chrono::system_clock::time_point lastSeen{};

  const Ambiente ambiente;

private:
  // Held across a whole connect, disconnect or the final take-down (taken before mu), so the
  // state always names the relay whose configuration runs, and no connect starts after the end.
  std::mutex tunnelOpMu;
  bool closing_ = false;     // under tunnelOpMu
  void sampleTransferHeld(); // with tunnelOpMu held

  std::vector<const LiveFlow*> sortedFlows() const; // with mu held
  void expireFlowsLocked(std::chrono::system_clock::time_point now);
  // With mu held; readiness comes from `imported` when given, else from the store.
  RouteInputs routeInputs(const std::set<std::string>* imported = nullptr) const;
  // Whether WireGuard is installed, looked up at most every few seconds: the state poll runs
  // every second and the answer changes only when it is installed or removed.
  bool wireguardInstalled();
  // The baseline's text, made again only when the baseline changes (with mu held).
  const std::string& baselineText();

  std::mutex wireguardMu_;
  std::optional<std::chrono::system_clock::time_point> wireguardCheckedAt_;
  bool wireguardFound_ = false;
  std::optional<Stats> baselineEncoded_;
  std::string baselineText_ = "null"; // matches baselineEncoded_ from the start
  std::vector<std::jthread> tasks_;
  std::jthread wgTask_; // the last WireGuard installation (under mu)
};

// Adds the /24 ranges of the flows' addresses that the game's route set does not cover to its
// learned ranges.
void learnFrom(const Game& game, const std::vector<Flow>& flows);

// The flows in display order: fastest first, then earliest seen, then address and port as text.
std::vector<const LiveFlow*> sortFlows(std::vector<const LiveFlow*> flows);

} // namespace rivanto
