#include "tunnel/tunnel.h"

#include <mutex>
#include <thread>

#include "base/datadir.h"
#include "base/filestore.h"
#include "base/process.h"
#include "tunnel/tunnel_os.h"

namespace rivanto {

namespace {

constexpr int polls = 20;
constexpr std::chrono::milliseconds pollInterval{250};

// Held across a whole bring-up or take-down, so the configuration installed last is the one
// that runs.
std::mutex controlMu;

std::mutex pauseMu;
TunnelPause pauseFn = [](std::chrono::milliseconds interval) {
  std::this_thread::sleep_for(interval);
};

void pauseBetweenPolls() {
  TunnelPause current;
  {
    std::lock_guard lock(pauseMu);
    current = pauseFn;
  }
  current(pollInterval);
}

std::string confPath() {
  return dataFile(std::string(tunnelName) + ".conf");
}

// The caller holds controlMu. The removal's own result is not trusted either way: what counts is
// whether the tunnel is gone after the wait.
Result<> takeDown(const std::string& wireguard) {
  if (wireguard.empty() || !tunnelExists()) return {};
  Execucao removal = runHidden(wireguard, tunnel_os::downArgs(confPath()));
  for (int i = 0; i < polls && tunnelExists(); ++i)
    pauseBetweenPolls();
  if (!tunnelExists()) return {};
  std::string detail = removal.saida;
  if (detail.empty()) detail = removal.erro ? removal.erro->mensagem : "o túnel continua ativo";
  return falha("não foi possível desligar o túnel: " + detail);
}

} // namespace

TunnelPause setTunnelPause(TunnelPause pause) {
  std::lock_guard lock(pauseMu);
  std::swap(pauseFn, pause);
  return pause;
}

Result<> tunnelUp(const std::string& confText) {
  std::lock_guard lock(controlMu);
  std::string wireguard = wireguardExe();
  if (wireguard.empty()) return falha("WireGuard não está instalado");
  // Switching relays: the old tunnel goes before the new one is installed.
  if (auto down = takeDown(wireguard); !down) return down;
  std::string path = confPath();
  if (auto written = writeFileAtomic(path, confText); !written) return written;
  Execucao install = runHidden(wireguard, tunnel_os::upArgs(path));
  if (!install.ok()) {
    // A tool that never ended has no exit status, and its output alone would not say why.
    std::string why = install.codigo < 0 ? install.erro->mensagem : "";
    return falha("falha ao ligar o túnel: " + install.saida + why);
  }
  for (int i = 0; i < polls; ++i) {
    if (tunnelRunning()) return {};
    pauseBetweenPolls();
  }
  // The tunnel stays installed; the next bring-up or take-down removes it.
  return falha("o túnel não subiu a tempo");
}

Result<> tunnelDown() {
  std::lock_guard lock(controlMu);
  return takeDown(wireguardExe());
}

Transfer tunnelTransfer() {
  std::string wireguard = wireguardExe();
  if (wireguard.empty()) return {};
  std::string tool = tunnel_os::countersTool(wireguard);
  if (tool.empty()) return {};
  // Sampled every second: a tool that hangs must not stop the samples for a minute.
  Execucao listing = runHidden(tool, {"show", tunnelName, "transfer"}, std::chrono::seconds(5));
  if (!listing.ok()) return {};
  return parseTransfer(listing.saida);
}

} // namespace rivanto
