// The adapter read with the system's own PowerShell and registry. Kept apart so that code using
// lerPlacaPrincipal with its own tools links without the registry wrapper.
#include "base/windows_registry.h"
#include "pc/dns.h"

namespace rivanto {

Result<PlacaPrincipal> lerPlacaPrincipal() {
  return lerPlacaPrincipal(rodarDoSistema(),
                           [](const std::string& caminho, const std::string& nome) {
                             return lerRegistro(HKEY_LOCAL_MACHINE, caminho, nome);
                           });
}

Result<std::vector<std::string>> servidoresEmUso() {
  return falha("sem a placa de rede, não sei qual DNS está em uso");
}

} // namespace rivanto
