// Linux has no Run keys, Startup folders or scheduled tasks of Windows' kind.
#include "pc/inicio.h"

namespace rivanto {

Result<std::vector<ProgramaInicio>> listarInicio() {
  return falha("os programas que iniciam com o Windows só existem no Windows");
}

Result<> mudarInicio(const std::string& id, bool) {
  if (!entradaDoID(id)) return falha("programa desconhecido");
  return falha("os programas que iniciam com o Windows só existem no Windows");
}

Result<> iniciarComWindows(const Rodar&, bool ligar, bool) {
  if (!ligar) return {}; // there is nothing to remove
  return falha("iniciar junto com o Windows só existe no Windows");
}

bool iniciaComWindows(const Rodar&) {
  return false;
}

} // namespace rivanto
