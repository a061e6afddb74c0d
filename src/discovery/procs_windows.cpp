/*
 * Builds the process snapshot from a Toolhelp snapshot of every process and ends a process with
 * TerminateProcess.
 */
#include "discovery/procs.h"

#include <windows.h>

#include <tlhelp32.h>

#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {

Processos processes() {
  Processos table;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return table;
  PROCESSENTRY32W entry{};
  // Process32FirstW requires dwSize to be set beforehand, or the walk fails at once.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    // The length is bounded by the fixed MAX_PATH buffer, not taken from a terminator alone.
    std::wstring_view exe(entry.szExeFile, wcsnlen(entry.szExeFile, MAX_PATH));
    std::string name = fromWide(exe);
    auto pid = static_cast<std::uint32_t>(entry.th32ProcessID);
    // Later entries with the same lower-cased name overwrite earlier ones.
    table.porNome[toLowerAscii(name)] = pid;
    table.porPid[pid] = name;
  }
  CloseHandle(snapshot);
  return table;
}

Result<> terminateProcess(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
  if (!process) return falha(lastSystemError());
  BOOL ended = TerminateProcess(process, 0);
  // The error text is read before CloseHandle, which may change the thread's last error.
  std::string error = ended ? "" : lastSystemError();
  CloseHandle(process);
  if (!ended) return falha(error);
  return {};
}

} // namespace rivanto
