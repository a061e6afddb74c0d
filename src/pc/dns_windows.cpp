// Reading and switching the main adapter's DNS through PowerShell's network cmdlets.
#include "pc/dns.h"

#include "base/text.h"

namespace rivanto {
namespace {

// The IPv4 default route with the lowest metric (an error when there is none), its adapter and
// that interface's IPv4 DNS servers, as one compact JSON object; "dns" is always a list.
const char* const comandoPlaca =
    "$r = Get-NetRoute -DestinationPrefix '0.0.0.0/0' -AddressFamily IPv4 -ErrorAction Stop | "
    "Sort-Object RouteMetric | Select-Object -First 1; "
    "$a = Get-NetAdapter -InterfaceIndex $r.InterfaceIndex -ErrorAction Stop; "
    "$d = Get-DnsClientServerAddress -InterfaceIndex $r.InterfaceIndex -AddressFamily IPv4 "
    "-ErrorAction Stop; "
    "[pscustomobject]@{indice = [int]$r.InterfaceIndex; guid = [string]$a.InterfaceGuid; "
    "nome = [string]$a.Name; dns = @($d.ServerAddresses | Where-Object { $_ })} | "
    "ConvertTo-Json -Compress";

const char* const chaveInterfaces =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";

} // namespace

Result<PlacaPrincipal> lerPlacaPrincipal(const Rodar& rodar, const LerHKLM& lerHKLM) {
  Execucao execucao = powershell(rodar, comandoPlaca);
  if (!execucao.ok()) return falha("não achei a placa de rede: " + primeiraLinha(execucao.saida));

  Json valor;
  try {
    valor = Json::parse(trimSpace(execucao.saida));
  } catch (const Json::exception& erro) {
    return falha(erro.what());
  }
  PlacaPrincipal placa;
  if (!readJson(valor, placa))
    return falha("não achei a placa de rede: " + primeiraLinha(execucao.saida));

  // Servers set by hand live in the adapter's "NameServer"; obtained ones leave it empty.
  auto nameServer = lerHKLM(chaveInterfaces + toLowerAscii(placa.Guid), "NameServer");
  if (!nameServer) return std::unexpected(nameServer.error());
  const std::string* texto = std::get_if<std::string>(&nameServer->valor);
  placa.Estatico = nameServer->existe && texto && !trimSpace(*texto).empty();
  return placa;
}

Result<> usarDNS(int indice, const std::vector<std::string>& ips, const Rodar& rodar) {
  // Only IPv4 addresses may reach the command: nothing else can change what it does.
  for (const std::string& ip : ips)
    if (!ipValido(ip)) return falha("endereço de DNS inválido");

  std::string comando = "Set-DnsClientServerAddress -InterfaceIndex " + std::to_string(indice);
  if (ips.empty()) {
    comando += " -ResetServerAddresses";
  } else {
    std::string lista;
    for (const std::string& ip : ips)
      lista += (lista.empty() ? "" : "','") + ip;
    comando += " -ServerAddresses ('" + lista + "')";
  }
  comando += " -ErrorAction Stop; Clear-DnsClientCache; 'ok'";

  Execucao execucao = powershell(rodar, comando);
  if (!execucao.ok() || execucao.saida.find("ok") == std::string::npos)
    return falha("não consegui trocar o DNS: " + primeiraLinha(execucao.saida));
  return {};
}

} // namespace rivanto
