#include "pc/sistema.h"

#include "base/environment.h"
#include "base/text.h"

namespace rivanto {

Rodar rodarDoSistema(std::chrono::milliseconds prazo) {
  return [prazo](const std::string& programa, const std::vector<std::string>& args) {
    return runHidden(systemTool(programa), args, prazo);
  };
}

std::string primeiraLinha(std::string_view texto) {
  for (const std::string& linha : splitLines(texto)) {
    std::string_view limpa = trimSpace(linha);
    if (!limpa.empty()) return std::string(limpa);
  }
  return "sem resposta";
}

Execucao powershell(const Rodar& rodar, const std::string& comando) {
  // Not in the system folder itself: Windows keeps it one level of folders below.
  return rodar(
      "WindowsPowerShell\\v1.0\\powershell.exe",
      {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", comando});
}

} // namespace rivanto
