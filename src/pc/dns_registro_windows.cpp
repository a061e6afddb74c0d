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

} // namespace rivanto
