// Linux has no adapter DNS setting to switch: timing works, switching answers that it exists only
// on Windows. The DNS in use here is what /etc/resolv.conf names (servidoresResolvConf).
#include "pc/dns.h"

#include "base/filestore.h"

namespace rivanto {
namespace {

const char* const soNoWindows = "trocar o DNS só existe no Windows";

} // namespace

Result<PlacaPrincipal> lerPlacaPrincipal(const Rodar&, const LerHKLM&) {
  return falha(soNoWindows);
}

Result<PlacaPrincipal> lerPlacaPrincipal() {
  return falha(soNoWindows);
}

Result<std::vector<std::string>> servidoresEmUso() {
  return servidoresResolvConf(readFile("/etc/resolv.conf", 1 << 20).value_or(""));
}

Result<> usarDNS(int, const std::vector<std::string>&, const Rodar&) {
  return falha(soNoWindows);
}

} // namespace rivanto
