// The memory and priority of other processes: trimming their working sets (before a game, and
// from the RAM page), the free physical memory, and a running game's priority.
#pragma once

#include <cstdint>

#include "base/erro.h"

namespace rivanto {

// Empties the working set of every process that can be opened (all but the system's ids 0 and
// 4); answers how many were trimmed. Only Windows can do this for other programs.
Result<int> limparMemoria();
// The available physical memory in bytes; 0 when it cannot be read.
std::uint64_t memoriaLivre();
// High priority for the process when `alta`, normal otherwise.
Result<> prioridadeAlta(std::uint32_t pid, bool alta);

} // namespace rivanto
