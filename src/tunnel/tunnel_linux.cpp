// The tunnel through wireguard-tools: wg-quick brings up and removes a network interface named
// after the configuration file, and that interface is the tunnel.
#include "tunnel/tunnel.h"

#include <cstring>
#include <net/if.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/environment.h"
#include "tunnel/tunnel_os.h"

namespace rivanto {

namespace {

// The interface's flags, asked of the kernel in this process's own network namespace (sysfs may
// show another namespace's interfaces); nothing when there is no such interface.
std::optional<short> interfaceFlags() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  ifreq request{};
  std::strncpy(request.ifr_name, tunnelName, IFNAMSIZ - 1);
  int status = ::ioctl(fd, SIOCGIFFLAGS, &request);
  ::close(fd);
  if (status != 0) return std::nullopt;
  return request.ifr_flags;
}

} // namespace

std::string wireguardExe() {
  return findOnPath("wg-quick");
}

bool tunnelExists() {
  return interfaceFlags().has_value();
}

// A WireGuard interface reports its operational state as unknown, so "running" is the
// administrative up flag.
bool tunnelRunning() {
  std::optional<short> flags = interfaceFlags();
  return flags && (*flags & IFF_UP) != 0;
}

namespace tunnel_os {

std::vector<std::string> upArgs(const std::string& confPath) {
  return {"up", confPath};
}

std::vector<std::string> downArgs(const std::string& confPath) {
  return {"down", confPath};
}

std::string countersTool(const std::string&) {
  return findOnPath("wg");
}

} // namespace tunnel_os

} // namespace rivanto
