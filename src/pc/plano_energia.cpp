#include "pc/plano_energia.h"

#include <regex>

#include "base/text.h"

namespace rivanto {
namespace {

// A copy of a scheme carries its name, so a line naming Ultimate Performance (in either
// language) is a copy made earlier and is reused rather than copied again.
bool nomeiaDesempenhoMaximo(std::string_view linha) {
  std::string lower = toLowerAscii(linha);
  return lower.find("desempenho máximo") != std::string::npos ||
         lower.find("ultimate performance") != std::string::npos ||
         lower.find(planoDesempenhoMaximo) != std::string::npos;
}

// A fresh copy of a built-in scheme: its GUID when powercfg made one.
std::optional<std::string> copiar(const Rodar& rodar, const char* guid) {
  Execucao copia = rodar("powercfg", {"-duplicatescheme", guid});
  if (!copia.ok()) return std::nullopt;
  return primeiroGuid(copia.saida);
}

} // namespace

std::optional<std::string> primeiroGuid(std::string_view texto) {
  static const std::regex guid("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
                               "[0-9a-fA-F]{12}");
  std::match_results<std::string_view::const_iterator> found;
  if (!std::regex_search(texto.begin(), texto.end(), found, guid)) return std::nullopt;
  return toLowerAscii(found.str());
}

Result<std::string> planoAtivo(const Rodar& rodar) {
  Execucao ativo = rodar("powercfg", {"/getactivescheme"});
  if (auto guid = primeiroGuid(ativo.saida)) return *guid; // whatever the exit status
  if (ativo.erro) return std::unexpected(*ativo.erro);
  return falha("não consegui ler o plano de energia");
}

Result<std::string> planoDesempenho(const Rodar& rodar) {
  // A failed listing still leaves the copies below to try.
  std::string lista = rodar("powercfg", {"/list"}).saida;
  for (const std::string& linha : splitLines(lista))
    if (nomeiaDesempenhoMaximo(linha))
      if (auto guid = primeiroGuid(linha)) return *guid;
  if (auto copia = copiar(rodar, planoDesempenhoMaximo)) return *copia;
  if (toLowerAscii(lista).find(planoAltoDesempenho) != std::string::npos)
    return std::string(planoAltoDesempenho);
  if (auto copia = copiar(rodar, planoAltoDesempenho)) return *copia;
  return falha("este PC não tem plano de energia de desempenho");
}

Result<> usarPlano(const Rodar& rodar, const std::string& guid) {
  Execucao uso = rodar("powercfg", {"/setactive", guid});
  if (!uso.ok()) return falha("plano de energia: " + std::string(trimSpace(uso.saida)));
  return {};
}

} // namespace rivanto
