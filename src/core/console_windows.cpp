#include "core/console.h"

#include <windows.h>

#include <cstdio>

namespace rivanto {

namespace {
bool temSaida(DWORD qual) {
  HANDLE h = GetStdHandle(qual);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}
} // namespace

void usarConsoleDoPai() {
  // Outputs the parent handed over (a redirection, a pipe) are kept; only missing ones are
  // pointed at the console.
  bool semSaida = !temSaida(STD_OUTPUT_HANDLE), semErro = !temSaida(STD_ERROR_HANDLE);
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // Buffered: the console gets a whole line at once when the program flushes it.
  if (semSaida && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IOFBF, 4096);
  if (semErro) (void)std::freopen("CONOUT$", "w", stderr);
}

} // namespace rivanto
