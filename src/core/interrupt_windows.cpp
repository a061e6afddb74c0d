#include "core/interrupt.h"

#include <windows.h>

namespace rivanto {

namespace {
std::function<void()> interruptHandler;

BOOL WINAPI consoleControl(DWORD) {
  if (interruptHandler) interruptHandler();
  return TRUE;
}
} // namespace

void onInterrupt(std::function<void()> handler) {
  interruptHandler = std::move(handler);
  SetConsoleCtrlHandler(consoleControl, TRUE);
}

} // namespace rivanto
