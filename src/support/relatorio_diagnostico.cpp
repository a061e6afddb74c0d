// The diagnostic report support reads: version, elevation, WireGuard, the connection, relay
// access, every relay's latency, the PC, and the end of the log.
#include "base/datadir.h"
#include "base/filestore.h"
#include "base/text.h"
#include "catalog/catalog.h"
#include "core/app.h"
#include "tunnel/conf.h"

namespace rivanto {
namespace {

constexpr std::size_t linhasDoLog = 60;

const char* sim(bool flag) {
  return flag ? "true" : "false";
}

// Pads on the right to `width` characters (not bytes: relay names carry accents).
std::string aDireita(const std::string& text, std::size_t width) {
  std::size_t chars = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  return chars >= width ? text : text + std::string(width - chars, ' ');
}

// The last lines of the log, trailing empty lines left out.
std::string fimDoLog(std::string_view texto) {
  while (texto.ends_with('\n'))
    texto.remove_suffix(1);
  std::vector<std::string> linhas = splitLines(texto);
  std::size_t de = linhas.size() > linhasDoLog ? linhas.size() - linhasDoLog : 0;
  std::string saida;
  for (std::size_t i = de; i < linhas.size(); ++i)
    saida += (i > de ? "\n" : "") + linhas[i];
  return saida;
}

} // namespace

std::string App::diagnostico() {
  std::string texto;
  bool admin = ambiente.admin && ambiente.admin();
  bool wireguard = ambiente.wireguard && !ambiente.wireguard().empty();
  {
    std::lock_guard lock(mu);
    texto += formatText("Rivanto %s · administrador=%s · WireGuard=%s\n", appVersion(), sim(admin),
                        sim(wireguard));
    texto += formatText("jogo: %s · ligado=%s via %s\n", selectedGame.c_str(), sim(connected),
                        connectedServer.c_str());
    texto += formatText("registro: %s %s\n", registro.Estado.c_str(), registro.Erro.c_str());
    for (const Server& server : servers()) {
      Stats stats = serverProbes.contains(server.ID) ? serverProbes[server.ID]->stats() : Stats{};
      bool chave = loadServerConf(confID(server)).has_value();
      texto += formatText("servidor %s %s ping %.0f ms, perda %.0f%%, chave=%s\n",
                          aDireita(server.ID, 7).c_str(), aDireita(server.Name, 30).c_str(),
                          stats.Avg, stats.LossPct, sim(chave));
    }
    Stats jogo = gameProbe ? gameProbe->stats() : Stats{};
    texto += formatText("jogo direto/atual: %.0f ms, perda %.0f%%\n", jogo.Avg, jogo.LossPct);
  }
  SysInfo pc = sys.get();
  texto +=
      formatText("PC: %s · %s · %.0f GB\n", pc.CPUName.c_str(), pc.GPUName.c_str(), pc.RAMTotal);
  texto += "\núltimas linhas do registro:\n";
  if (std::optional<std::string> log = readFile(dataFile("zuvel.log"))) texto += fimDoLog(*log);
  return texto;
}

} // namespace rivanto
