/*
 * Maps local IPv4 UDP ports to the process IDs that own them, and lists game sockets by running
 * the system netstat tool hidden and handing its UDP output, with the wanted PIDs, to a parser.
 * Both functions answer empty on any failure.
 */
#include "discovery/sockets.h"

#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <vector>

#include "base/environment.h"
#include "base/process.h"

namespace rivanto {

std::map<int, std::uint32_t> udpOwners() {
  std::map<int, std::uint32_t> owners;
  DWORD size = 0;
  // The first call passes no buffer only to learn the needed size, which comes back in `size`.
  GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
  if (size == 0) return owners;
  // Room for endpoints opened between the two calls.
  std::vector<unsigned char> buffer(size + 1024);
  size = static_cast<DWORD>(buffer.size());
  if (GetExtendedUdpTable(buffer.data(), &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0) != NO_ERROR)
    return owners;
  const auto* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_UDPROW_OWNER_PID& row = table->table[i];
    // The port sits in network byte order in the low 16 bits of dwLocalPort. A later row with the
    // same port overwrites an earlier one in the map.
    int port = static_cast<int>(ntohs(static_cast<u_short>(row.dwLocalPort & 0xffff)));
    owners[port] = row.dwOwningPid;
  }
  return owners;
}

std::vector<Flow> gameSockets(const Pids& pids) {
  if (pids.empty()) return {};
  std::string netstat = systemTool("netstat");
  if (netstat.empty()) return {};
  Execucao run = runHidden(netstat, {"-anop", "UDP"});
  if (!run.ok()) return {};
  return parseNetstatUDP(run.saida, pids);
}

} // namespace rivanto
