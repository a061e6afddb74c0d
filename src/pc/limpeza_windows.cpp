/*
 * Asks Windows for the temporary folder; the answer is empty when the call fails or the path does
 * not fit.
 */
#include "pc/limpeza.h"

#include <windows.h>

#include "base/text.h"

namespace rivanto {

std::string pastaTemporaria() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD tamanho = GetTempPathW(MAX_PATH + 1, buffer);
  if (tamanho == 0 || tamanho > MAX_PATH) return {};
  return fromWide({buffer, tamanho});
}

} // namespace rivanto
