#include "pc/ponto_restauracao.h"

#include "base/text.h"

namespace rivanto {

Result<> pedirPontoRestauracao(const Rodar& rodar) {
  Execucao ponto = powershell(rodar, "Checkpoint-Computer -Description 'Rivanto Boost FPS' "
                                     "-RestorePointType MODIFY_SETTINGS -ErrorAction Stop; 'ok'");
  std::string lower = toLowerAscii(ponto.saida);
  // Windows only warns, and the command still prints ok, when a point younger than a day (1440
  // minutes) exists: no point was made, so this is checked before success.
  if (lower.find("1440") != std::string::npos)
    return falha(
        "o Windows só deixa criar um ponto de restauração por dia, e já existe um recente");
  if (ponto.ok() && ponto.saida.find("ok") != std::string::npos) return {};
  if (lower.find("desabilitad") != std::string::npos ||
      lower.find("disabled") != std::string::npos ||
      lower.find("service cannot be started") != std::string::npos)
    return falha("a Proteção do Sistema está desligada no Windows (Painel de Controle > Sistema > "
                 "Proteção do sistema)");
  return falha("o Windows não criou o ponto de restauração: " + primeiraLinha(ponto.saida));
}

} // namespace rivanto
