/*
 * Start-up and shutdown steps that main calls in order: the update hooks, ending other copies,
 * building the App (clearing leftover capture files and a tunnel left running) and, at the end,
 * taking the tunnel down and releasing the ICMP handle.
 */
#include "core/lifecycle.h"

#include <filesystem>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/text.h"
#include "catalog/ping.h"
#include "discovery/procs.h"
#include "update/instalar.h"

namespace rivanto {

// The arguments are recorded first because a pending install starts the new version with them;
// false means this process handed over.
bool runUpdateHooks(const std::vector<std::string>& args) {
  definirArgumentos(args);
  depoisDeAbrir();
  marcarVersaoInstalada();
  return !instalarPendenteAoAbrir();
}

void closeOtherInstances() {
  auto self = static_cast<std::uint32_t>(ownProcessId());
  std::string ownName = toLowerAscii(pathToUtf8(pathFromUtf8(ownExecutablePath()).filename()));
  // Names are compared in lowercase against the program's own file name and two fixed names, and
  // this process's pid is skipped.
  for (const auto& [pid, name] : processes().porPid) {
    if (pid == self) continue;
    std::string lower = toLowerAscii(name);
    if (lower != ownName && lower != "zuvel.exe" && lower != "rivanto.exe") continue;
    if (terminateProcess(pid)) logf("fechei outro Rivanto aberto (pid %u)", pid);
  }
}

void startValveRouteTasks() {}

static void removeCaptureLeftovers() {
  std::error_code ec;
  // Passing `ec` keeps a missing folder or a file that cannot be removed from throwing.
  for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(dataDir()), ec)) {
    if (pathToUtf8(entry.path().filename()).starts_with("captura"))
      std::filesystem::remove(entry.path(), ec);
  }
}

std::unique_ptr<App> newApp(Ambiente ambiente) {
  auto app = std::make_unique<App>(std::move(ambiente));
  removeCaptureLeftovers();
  // A failure to take the tunnel down is only logged, so start-up goes on.
  if (app->ambiente.tunnelRunning()) {
    if (auto down = app->ambiente.tunnelDown(); !down) logf("%s", down.error().mensagem.c_str());
  }
  return app;
}

void shutdownSequence(App& app) {
  // closeTunnel also refuses later connects; the ICMP handle is released even when it fails.
  if (auto down = app.closeTunnel(); !down) logf("%s", down.error().mensagem.c_str());
  closeIcmpHandle();
}

} // namespace rivanto
