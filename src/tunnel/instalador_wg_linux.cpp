// No download and no digest here: the distribution's packages come signed and its package tool
// checks them.
#include "base/environment.h"
#include "tunnel/instalador_wg.h"

namespace rivanto::instalador_wg_os {

bool usaPacote() {
  return false;
}

std::string ferramentaPadrao() {
  return systemTool("apt-get");
}

// The process runner passes no environment of its own, so env sets the one variable that keeps
// the package tool from asking questions nobody would see.
Comando comando(const std::string& ferramenta, const std::string&) {
  return {systemTool("env"),
          {"DEBIAN_FRONTEND=noninteractive", ferramenta, "-y", "install", "wireguard-tools",
           "wireguard-go"}};
}

} // namespace rivanto::instalador_wg_os
