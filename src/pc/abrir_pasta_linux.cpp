#include "pc/abrir_pasta.h"

namespace rivanto {

// The program runs as root inside its own namespace here; there is no user's file manager to
// hand the folder to.
Result<> abrirPasta(const std::string&) {
  return falha("abrir a pasta só existe no Windows");
}

} // namespace rivanto
