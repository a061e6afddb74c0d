// Which process owns each local UDP port, and which public servers a set of processes is
// connected to over UDP: read from the system's socket tables, so the game's servers are seen
// without a packet capture.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "discovery/flow.h"

namespace rivanto {

using Pids = std::set<std::uint32_t>;

// Local IPv4 UDP port -> owning process id (the last endpoint met wins); empty on any failure.
std::map<int, std::uint32_t> udpOwners();

// The public remote endpoints of the connected UDP sockets of these processes, one flow per
// remote address and port, in the order the system lists them. Empty for an empty set, without
// looking at anything.
std::vector<Flow> gameSockets(const Pids& pids);

// The reading of "netstat -anop UDP" behind the Windows gameSockets.
std::vector<Flow> parseNetstatUDP(std::string_view output, const Pids& pids);

// Splits at the last ":"; nothing when there is none, it comes first, or the port is not a
// decimal number.
std::optional<std::pair<std::string, int>> splitHostPort(std::string_view text);

// Appends the flow unless it names no public IPv4 server or its remote endpoint is already listed.
void addGameFlow(std::vector<Flow>& flows, const std::string& ip, int port, int local);

} // namespace rivanto
