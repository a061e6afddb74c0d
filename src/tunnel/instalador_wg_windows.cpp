#include "base/environment.h"
#include "tunnel/instalador_wg.h"

namespace rivanto::instalador_wg_os {

bool usaPacote() {
  return true;
}

// From the system folder: the program runs elevated and must not start an msiexec that PATH or
// the current folder could supply.
std::string ferramentaPadrao() {
  return systemTool("msiexec");
}

// "/qn": no interface; DO_NOT_LAUNCH=1: WireGuard's own window stays closed afterwards.
Comando comando(const std::string& ferramenta, const std::string& pacote) {
  return {ferramenta, {"/i", pacote, "/qn", "/norestart", "DO_NOT_LAUNCH=1"}};
}

} // namespace rivanto::instalador_wg_os
