// Snapshot of the running processes: lower-cased executable name -> id (the last one met wins),
// and id -> name as the system reports it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/erro.h"

namespace rivanto {

struct Processos {
  std::map<std::string, std::uint32_t> porNome;
  std::map<std::uint32_t, std::string> porPid;
};

// A failure to take the snapshot gives two empty maps.
Processos processes();

// Ends a process with exit code 0; fails when it cannot be opened or ended.
Result<> terminateProcess(std::uint32_t pid);

// The name a process is known by, from the first argument of its command line (split at "/" and
// "\\", so a game started under Wine is still "game.exe"), else the kernel's short name.
std::string processNameFromCmdline(const std::string& cmdline, const std::string& comm);

} // namespace rivanto
