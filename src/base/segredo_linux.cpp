/*
 * Sealing and opening both return the text unchanged.
 */
#include "base/segredo.h"

namespace rivanto {

Result<std::string> selarSegredo(std::string_view segredo) {
  return std::string(segredo);
}

Result<std::string> abrirSegredo(std::string_view selado) {
  return std::string(selado);
}

} // namespace rivanto
