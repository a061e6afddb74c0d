/*
 * Finds the temporary folder from the TMP variable, falling back to TEMP when TMP is empty.
 */
#include "pc/limpeza.h"

#include "base/environment.h"

namespace rivanto {

std::string pastaTemporaria() {
  std::string pasta = getEnv("TMP");
  return pasta.empty() ? getEnv("TEMP") : pasta;
}

} // namespace rivanto
