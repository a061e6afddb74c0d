/*
 * Builds the process snapshot from /proc, where each numeric entry is a process named by its
 * command line or else by comm, and ends processes with SIGKILL.
 */
#include "discovery/procs.h"

#include <csignal>
#include <cstring>
#include <filesystem>

#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {

Processos processes() {
  Processos table;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string id = entry.path().filename().string();
    // Non-numeric entries such as "self" are not processes.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    auto cmdline = readFile("/proc/" + id + "/cmdline", 1 << 16);
    auto comm = readFile("/proc/" + id + "/comm", 4096);
    // Both reads failing means the process has ended in the meantime.
    if (!cmdline && !comm) continue; // ended meanwhile
    std::string name =
        processNameFromCmdline(cmdline.value_or(""), std::string(trimSpace(comm.value_or(""))));
    // Processes for which neither file yields a name are left out of both maps.
    if (name.empty()) continue;
    auto pid = static_cast<std::uint32_t>(std::stoul(id));
    // The key is lower-cased. When two processes share a name, the one listed later by /proc
    // overwrites the earlier.
    table.porNome[toLowerAscii(name)] = pid;
    table.porPid[pid] = name;
  }
  return table;
}

Result<> terminateProcess(std::uint32_t pid) {
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return falha(std::strerror(errno));
  return {};
}

} // namespace rivanto
