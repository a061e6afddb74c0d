#include "discovery/sockets.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {

namespace {

struct UdpRow {
  std::string localIP;
  int localPort = 0;
  std::string remoteIP;
  int remotePort = 0;
  unsigned long inode = 0;
};

// "0100007F:0035": the address as the kernel stores it (network order read as a host-order
// number on this little-endian machine), then the port in hexadecimal.
bool readEndpoint(const std::string& text, std::string& ip, int& port) {
  unsigned address = 0, p = 0;
  if (std::sscanf(text.c_str(), "%8X:%4X", &address, &p) != 2) return false;
  ip = std::to_string(address & 0xff) + "." + std::to_string((address >> 8) & 0xff) + "." +
       std::to_string((address >> 16) & 0xff) + "." + std::to_string(address >> 24);
  port = static_cast<int>(p);
  return true;
}

// The IPv4 UDP table of the network the process `pid` lives in ("self" for ours).
std::vector<UdpRow> udpTable(const std::string& pid) {
  std::vector<UdpRow> rows;
  auto text = readFile("/proc/" + pid + "/net/udp", 16u << 20);
  if (!text) return rows;
  std::vector<std::string> lines = splitLines(*text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f = splitFields(lines[i]);
    if (f.size() < 10) continue;
    UdpRow row;
    if (!readEndpoint(f[1], row.localIP, row.localPort) ||
        !readEndpoint(f[2], row.remoteIP, row.remotePort))
      continue;
    row.inode = std::strtoul(f[9].c_str(), nullptr, 10);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The socket inodes a process holds open, from the links in /proc/<pid>/fd.
std::set<unsigned long> socketInodes(const std::string& pid) {
  std::set<unsigned long> inodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd", ec)) {
    std::error_code linkError;
    std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
    if (linkError || !target.starts_with("socket:[")) continue;
    inodes.insert(std::strtoul(target.c_str() + 8, nullptr, 10));
  }
  return inodes;
}

bool isPid(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::map<int, std::uint32_t> udpOwners() {
  std::map<unsigned long, std::uint32_t> ownerOfInode;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (!isPid(name)) continue;
    for (unsigned long inode : socketInodes(name))
      ownerOfInode[inode] = static_cast<std::uint32_t>(std::stoul(name));
  }
  std::map<int, std::uint32_t> owners;
  for (const UdpRow& row : udpTable("self")) {
    auto owner = ownerOfInode.find(row.inode);
    if (owner != ownerOfInode.end()) owners[row.localPort] = owner->second;
  }
  return owners;
}

std::vector<Flow> gameSockets(const Pids& pids) {
  std::vector<Flow> flows;
  std::set<unsigned long> seen; // processes sharing a network list its sockets once
  for (std::uint32_t pid : pids) {
    std::string id = std::to_string(pid);
    std::set<unsigned long> inodes = socketInodes(id);
    if (inodes.empty()) continue;
    for (const UdpRow& row : udpTable(id)) {
      // A connected socket is the only kind with a remote port.
      if (row.remotePort == 0 || !inodes.contains(row.inode) || !seen.insert(row.inode).second)
        continue;
      addGameFlow(flows, row.remoteIP, row.remotePort, row.localPort);
    }
  }
  return flows;
}

} // namespace rivanto
