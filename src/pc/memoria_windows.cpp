/*
 * Trims other processes' working sets, reads free physical memory and sets a process's priority
 * class through the Win32 process calls. Every process handle is opened with only the rights its
 * call needs and is closed before returning.
 */
#include "pc/memoria.h"

#include <windows.h>

#include <psapi.h>

#include "base/filestore.h"
#include "discovery/procs.h"

namespace rivanto {

Result<int> limparMemoria() {
  int trimmed = 0;
  for (const auto& [pid, name] : processes().porPid) {
    if (pid == 0 || pid == 4) continue; // the idle process and the kernel
    // PROCESS_SET_QUOTA is the right that emptying a working set requires; without it the open
    // fails and the process is skipped.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SET_QUOTA, FALSE, pid);
    if (!process) continue; // protected or gone: skipped without a word
    // A trim that fails is not counted, but the handle is still closed on the next line.
    if (K32EmptyWorkingSet(process)) ++trimmed;
    CloseHandle(process);
  }
  // Processes that could not be opened or trimmed only lower the count; this never reports an
  // error.
  return trimmed;
}

std::uint64_t memoriaLivre() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

Result<> prioridadeAlta(std::uint32_t pid, bool alta) {
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_SET_INFORMATION, FALSE, pid);
  if (!process) return falha("prioridade: " + lastSystemError());
  bool set = SetPriorityClass(process, alta ? HIGH_PRIORITY_CLASS : NORMAL_PRIORITY_CLASS);
  // The error text is taken before CloseHandle, which could otherwise overwrite the last error.
  std::string failure = set ? std::string() : lastSystemError();
  CloseHandle(process);
  if (!set) return falha("prioridade: " + failure);
  return {};
}

} // namespace rivanto
