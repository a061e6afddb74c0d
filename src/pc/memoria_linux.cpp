#include "pc/memoria.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "sysmon/sysmon.h"

namespace rivanto {

Result<int> limparMemoria() {
  // Linux gives no way to empty another program's resident memory short of paging it out by
  // force; the kernel reclaims what is unused on its own.
  return falha("liberar a memória dos outros programas só existe no Windows");
}

std::uint64_t memoriaLivre() {
  std::optional<MemStatus> mem = newSysReader()->memory();
  return mem ? mem->available : 0;
}

Result<> prioridadeAlta(std::uint32_t pid, bool alta) {
  // Windows' high priority class sits well above normal without reaching real time; nice -10
  // is the same step here.
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), alta ? -10 : 0) != 0)
    return falha(std::string("prioridade: ") + std::strerror(errno));
  return {};
}

} // namespace rivanto
