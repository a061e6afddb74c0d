// Starting the WireGuard installation in the background, one at a time.
#include "base/log.h"
#include "core/app.h"

namespace rivanto {

void App::garantirWireGuard() {
  if (!ambiente.wireguard().empty() || !ambiente.admin()) return;
  std::lock_guard lock(mu);
  if (wg.Estado == "instalando" || stop.fechado()) return;
  wg.Estado = "instalando";
  wg.Erro.clear();
  // The previous installation has already recorded how it ended, so replacing (joining) its
  // thread here waits at most for it to return.
  wgTask_ = std::jthread([this] {
    logf("WireGuard não encontrado; instalando");
    Result<> result = ambiente.instalarWireGuard(stop);
    {
      std::lock_guard done(mu);
      if (result) {
        logf("WireGuard instalado");
        wg.Estado = "pronto";
        wg.Erro.clear();
      } else {
        logf("WireGuard: %s", result.error().mensagem.c_str());
        wg.Estado = "erro";
        wg.Erro = result.error().mensagem;
      }
    }
    // The page learns at its next poll that WireGuard is there, not a few seconds later.
    std::lock_guard cache(wireguardMu_);
    wireguardCheckedAt_.reset();
  });
}

} // namespace rivanto
