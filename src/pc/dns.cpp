/*
 * Times DNS resolvers by sending one hand-built A query over UDP per name and measuring the
 * matching reply, runs that for the user's current servers and a fixed provider list in parallel,
 * and reads nameserver lines from resolv.conf text. perguntaDNS drives one asio io_context until a
 * reply, an error or the deadline; medirDNS measures through the query function it is given.
 */
#include "pc/dns.h"

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <thread>
#include <utility> // Boost 1.74 needs it before asio under C++23

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "base/ipaddr.h"
#include "base/text.h"
#include "build_settings.h"

namespace rivanto {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

std::vector<std::string> separarVirgulas(std::string_view texto) {
  std::vector<std::string> partes;
  std::size_t inicio = 0;
  // Using <= reads the part after the last comma; " a, ,b" gives "a" and "b", empty parts being
  // dropped.
  while (inicio <= texto.size()) {
    std::size_t fim = texto.find(',', inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    std::string_view parte = trimSpace(texto.substr(inicio, fim - inicio));
    if (!parte.empty()) partes.emplace_back(parte);
    inicio = fim + 1;
  }
  return partes;
}

std::uint16_t idAleatorio() {
  // Below 0xFFFF, as the query's ID must be.
  static thread_local std::mt19937 gerador{std::random_device{}()};
  return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 0xFFFE)(gerador));
}

std::string montarPergunta(std::uint16_t id, const std::string& nome) {
  std::string q;
  // Writes 16-bit values big-endian, as the DNS header needs.
  auto par = [&q](std::uint16_t v) {
    q.push_back(static_cast<char>(v >> 8));
    q.push_back(static_cast<char>(v & 0xFF));
  };
  par(id);
  par(0x0100); // recursion desired
  par(1);      // one question
  // The answer, authority and additional counts are zero.
  par(0);
  par(0);
  par(0);
  std::size_t inicio = 0;
  while (inicio < nome.size()) {
    std::size_t fim = nome.find('.', inicio);
    if (fim == std::string::npos) fim = nome.size();
    // A label longer than 63 bytes cannot be written; the names asked are fixed and short.
    std::size_t tamanho = std::min<std::size_t>(fim - inicio, 63);
    q.push_back(static_cast<char>(tamanho));
    q.append(nome, inicio, tamanho);
    inicio = fim + 1;
  }
  // The zero-length root label ends the name.
  q.push_back('\0');
  par(1); // A
  par(1); // IN
  return q;
}

void medirLinha(ProvedorDNS& linha, const PerguntaDNS& pergunta) {
  std::vector<double> tempos;
  if (!linha.IPs.empty()) {
    for (const std::string& nome : nomesMedidosDNS()) {
      // Only the first address of each row is asked, once per measured name.
      auto tempo = pergunta(linha.IPs.front(), nome);
      // Microseconds to milliseconds: 23500 gives 23.5.
      if (tempo) tempos.push_back(static_cast<double>(tempo->count()) / 1000.0);
    }
  }
  if (tempos.empty()) {
    linha.Erro = true;
    // A row with no addresses or no successful answer is marked Erro with Ms 0.
    linha.Ms = 0;
    return;
  }
  std::sort(tempos.begin(), tempos.end());
  // Five sorted times take index 2, the middle; four take index 2, the upper of the two middle
  // ones.
  linha.Ms = tempos[tempos.size() / 2]; // the upper median
}

} // namespace

Json toJson(const ProvedorDNS& provedor) {
  Json j = Json::object();
  j["nome"] = provedor.Nome;
  j["ips"] = provedor.IPs;
  j["ms"] = jsonNumber(provedor.Ms);
  j["atual"] = provedor.Atual;
  j["erro"] = provedor.Erro;
  return j;
}

const std::vector<ProvedorDNS>& provedoresDNS() {
  static const std::vector<ProvedorDNS> provedores = {
      {"Cloudflare", separarVirgulas(build::dnsCloudflare)},
      {"Google", separarVirgulas(build::dnsGoogle)},
      {"Quad9", separarVirgulas(build::dnsQuad9)},
      {"OpenDNS", separarVirgulas(build::dnsOpenDns)},
  };
  return provedores;
}

const std::vector<std::string>& nomesMedidosDNS() {
  // A search engine, a game store, a supported game's site, a game publisher and an OS vendor.
  static const std::vector<std::string> nomes = {"www.google.com", "store.steampowered.com",
                                                 "playvalorant.com", "www.riotgames.com",
                                                 "www.microsoft.com"};
  return nomes;
}

bool ipValido(std::string_view texto) {
  auto ip = parseIp(texto);
  // Only IPv4 addresses count as valid.
  return ip && ip->v4;
}

Result<std::chrono::microseconds> perguntaDNS(const std::string& servidor, const std::string& nome,
                                              const ConsultaDNS& consulta) {
  boost::system::error_code erro;
  auto endereco = asio::ip::make_address(servidor, erro);
  if (erro) return falha("endereço de DNS inválido");
  // The socket lives in this scope only: closed on every way out.
  asio::io_context io;
  udp::socket socket(io);
  udp::endpoint destino(endereco, consulta.porta);
  socket.open(destino.protocol(), erro);
  if (erro) return falha("não consegui falar com o DNS: " + erro.message());

  const std::uint16_t id = idAleatorio();
  const std::string pergunta = montarPergunta(id, nome);
  const auto prazo = std::chrono::steady_clock::now() + consulta.limite;
  const auto inicio = std::chrono::steady_clock::now();

  std::optional<Result<std::chrono::microseconds>> resultado;
  std::array<unsigned char, 512> resposta{};
  udp::endpoint remetente;
  std::function<void()> ler = [&] {
    socket.async_receive_from(
        asio::buffer(resposta), remetente, [&](boost::system::error_code e, std::size_t n) {
          // Once a result is set every later handler returns, so the first of reply, error or
          // deadline wins.
          if (resultado) return;
          if (e) {
            resultado = falha("o DNS não respondeu: " + e.message());
            return;
          }
          // Only the server's own reply counts; anything else, a short datagram or a late answer to
          // an earlier query is not ours: keep reading.
          if (remetente == destino && n >= 12 && ((resposta[0] << 8) | resposta[1]) == id) {
            resultado = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - inicio);
            return;
          }
          // Re-arms the receive; the deadline timer still bounds the whole wait.
          ler();
        });
  };
  socket.async_send_to(asio::buffer(pergunta), destino,
                       [&](boost::system::error_code e, std::size_t) {
                         if (resultado) return;
                         if (e) {
                           resultado = falha("não consegui falar com o DNS: " + e.message());
                           return;
                         }
                         ler();
                       });
  asio::steady_timer relogio(io, prazo);
  relogio.async_wait([&](boost::system::error_code e) {
    if (e || resultado) return;
    resultado = falha("o DNS não respondeu a tempo");
    // Closing the socket ends the pending receive; its handler sees the result already set and
    // returns.
    socket.close(erro);
  });
  // run_one handles one event at a time so the loop stops as soon as a result exists; it returns 0
  // when no work is left.
  while (!resultado && io.run_one() > 0) {
  }
  relogio.cancel();
  socket.close(erro);
  io.run(); // lets the cancelled handlers finish before the buffers they hold go away
  if (!resultado) return falha("o DNS não respondeu a tempo");
  return *resultado;
}

std::vector<ProvedorDNS> medirDNS(const std::vector<std::string>& atual,
                                  const PerguntaDNS& pergunta) {
  std::vector<ProvedorDNS> linhas;
  // The user's current servers come first, marked Atual, with Ms 0 until measured.
  if (!atual.empty()) linhas.push_back({"O seu de agora", atual, 0, true, false});
  for (const ProvedorDNS& provedor : provedoresDNS())
    linhas.push_back(provedor);

  {
    // One task per row; each writes only its own row.
    std::vector<std::jthread> tarefas;
    // The jthreads join when this block ends, so every row is measured before the matching below
    // reads them.
    for (ProvedorDNS& linha : linhas)
      tarefas.emplace_back([&linha, &pergunta] { medirLinha(linha, pergunta); });
  }

  if (!atual.empty()) {
    for (std::size_t i = 1; i < linhas.size(); ++i) {
      const auto& ips = linhas[i].IPs;
      // A provider row is marked current when it lists the first current server.
      if (std::find(ips.begin(), ips.end(), atual.front()) == ips.end()) continue;
      linhas[i].Atual = true;
      linhas[0].Nome = "O seu de agora (" + linhas[i].Nome + ")"; // the last match names it
    }
  }
  return linhas;
}

std::vector<std::string> servidoresResolvConf(std::string_view texto) {
  std::vector<std::string> servidores;
  for (const std::string& linha : splitLines(texto)) {
    std::vector<std::string> campos = splitFields(linha);
    // Only lines whose first field is exactly "nameserver" and whose second is IPv4 count, so
    // "nameserver ::1" and commented lines are skipped.
    if (campos.size() >= 2 && campos[0] == "nameserver" && ipValido(campos[1]))
      servidores.push_back(campos[1]);
  }
  return servidores;
}

} // namespace rivanto
