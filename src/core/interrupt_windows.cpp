#include "core/interrupt.h"

#include <windows.h>

namespace rivanto {

namespace {
std::function<void()> interruptHandler;

BOOL WINAPI consoleControl(DWORD) {
  if (interruptHandler) interruptHandler();
  // Windows ends the process when this returns for a closing console; give the orderly
  // shutdown on the main thread the time to finish and end the process itself.
  Sleep(10000);
  return TRUE;
}
} // namespace

void onInterrupt(std::function<void()> handler) {
  interruptHandler = std::move(handler);
  SetConsoleCtrlHandler(consoleControl, TRUE);
}

} // namespace rivanto
