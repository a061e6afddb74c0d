#include "core/interrupt.h"

#include <windows.h>

#include <thread>

#include "base/log.h"
#include "base/windows_security.h"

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

// The uninstaller (and an installer replacing the program) asks a running copy to end by
// signalling this event, so the copy ends through its orderly shutdown and takes the tunnel down
// before its files go. The per-run token of /api/quit is not known outside the program, and
// ending the process by name would leave the tunnel up. The event lives in the global namespace,
// where ordinary users cannot create objects (nobody can take the name first), and only SYSTEM
// and Administrators may open it, so no unelevated program can end the elevated one. The handle
// stays open for the life of the process: the name disappears when the process has ended, which
// is how the uninstaller knows the copy is gone.
constexpr wchar_t quitEventName[] = L"Global\\ZuvelEncerrar";

void watchQuitEvent() {
  OwnerOnlySecurity security(OwnerOnlySecurity::Kind::file);
  if (!security) return;
  HANDLE event = CreateEventW(security.attributes(), TRUE, FALSE, quitEventName);
  if (event == nullptr) {
    logf("evento de encerramento indisponível (erro %lu)", GetLastError());
    return;
  }
  std::thread([event] {
    if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 && interruptHandler)
      interruptHandler();
  }).detach();
}
} // namespace

void onInterrupt(std::function<void()> handler) {
  interruptHandler = std::move(handler);
  SetConsoleCtrlHandler(consoleControl, TRUE);
  watchQuitEvent();
}

} // namespace rivanto
