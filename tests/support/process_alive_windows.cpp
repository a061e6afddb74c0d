/*
 * A zero-timeout wait that times out means not yet ended; a process that cannot be opened counts
 * as ended.
 */
#include "support/process_alive.h"

#include <windows.h>

namespace rivanto::testing {

bool processRunning(unsigned long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

} // namespace rivanto::testing
