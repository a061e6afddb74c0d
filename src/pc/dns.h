// The DNS page: how fast four public providers and the current DNS answer, and switching the main
// network adapter's DNS to one of them or back. Timing is real on both targets (our own minimal
// queries over UDP); reading and changing the adapter exists only on Windows, through PowerShell.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/erro.h"
#include "base/json.h"
#include "base/valor_registro.h"
#include "pc/placa_principal.h"
#include "pc/sistema.h"

namespace rivanto {

// One row of the benchmark.
struct ProvedorDNS {
  std::string Nome;
  std::vector<std::string> IPs; // only the first is measured
  double Ms = 0;                // upper median in milliseconds; 0 when nothing answered
  bool Atual = false;           // the DNS in use now
  bool Erro = false;            // no query was answered
};

Json toJson(const ProvedorDNS& provedor);

// Cloudflare, Google, Quad9 and OpenDNS, in that order, with the addresses this build names.
const std::vector<ProvedorDNS>& provedoresDNS();

// The host names every measurement asks for, in order.
const std::vector<std::string>& nomesMedidosDNS();

// Whether the text is an IPv4 address (dotted, or in its IPv4-mapped IPv6 form). Nothing else
// may reach a PowerShell command.
bool ipValido(std::string_view texto);

// Where and how long one query goes; the defaults are the real ones.
struct ConsultaDNS {
  std::uint16_t porta = 53;
  std::chrono::milliseconds limite = std::chrono::seconds(2); // for the whole exchange
};

// Asks `servidor` for the A record of `nome` and returns how long the answer took.
Result<std::chrono::microseconds> perguntaDNS(const std::string& servidor, const std::string& nome,
                                              const ConsultaDNS& consulta = {});

using PerguntaDNS = std::function<Result<std::chrono::microseconds>(const std::string& servidor,
                                                                    const std::string& nome)>;

// Times the providers, and first the current DNS when `atual` is not empty, all rows at once.
// Never fails: a row nobody answered has `Erro`.
std::vector<ProvedorDNS> medirDNS(
    const std::vector<std::string>& atual,
    const PerguntaDNS& pergunta = [](const std::string& servidor, const std::string& nome) {
      return perguntaDNS(servidor, nome);
    });

// Reads one value under HKEY_LOCAL_MACHINE (on Windows the registry, in tests a table).
using LerHKLM = std::function<Result<Leitura>(const std::string& caminho, const std::string& nome)>;

// The adapter of the IPv4 default route with its DNS servers. On Linux it answers that switching
// DNS exists only on Windows.
Result<PlacaPrincipal> lerPlacaPrincipal(const Rodar& rodar, const LerHKLM& lerHKLM);
// The same with the system's PowerShell and registry.
Result<PlacaPrincipal> lerPlacaPrincipal();

// Sets the DNS servers of the adapter with this interface index; an empty list means back to
// automatic DNS. On Linux it answers that switching DNS exists only on Windows.
Result<> usarDNS(int indice, const std::vector<std::string>& ips,
                 const Rodar& rodar = rodarDoSistema());

// The DNS in use when no adapter can be read: on Linux the name servers of /etc/resolv.conf, so
// the benchmark works there; on Windows nothing (the adapter is the source).
Result<std::vector<std::string>> servidoresEmUso();
// The IPv4 name servers of a resolv.conf text, in order: on Linux the DNS in use now.
std::vector<std::string> servidoresResolvConf(std::string_view texto);

} // namespace rivanto
