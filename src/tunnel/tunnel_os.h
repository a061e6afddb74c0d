// What differs between WireGuard for Windows and wireguard-tools: the arguments that bring the
// tunnel up and take it down, and where the counters tool lives. The waiting is shared.
#pragma once

#include <string>
#include <vector>

namespace rivanto::tunnel_os {

// Arguments for the WireGuard executable that install and start the tunnel from this file.
std::vector<std::string> upArgs(const std::string& confPath);
// Arguments that stop and remove the tunnel started from this file.
std::vector<std::string> downArgs(const std::string& confPath);
// The tool that prints the per-peer counters ("show zuvel transfer"); empty when it is missing.
std::string countersTool(const std::string& wireguard);

} // namespace rivanto::tunnel_os
