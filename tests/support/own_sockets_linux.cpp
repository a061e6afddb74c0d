/*
 * Probes descriptors 0 to 4095 with getsockname, which fails on anything not a socket, keeps the
 * IPv4 ones bound to the port and reads FD_CLOEXEC for each.
 */
#include "support/own_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace rivanto::testing {

std::vector<OwnSocket> socketsOnPort(int port) {
  std::vector<OwnSocket> found;
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (address.ss_family != AF_INET) continue;
    // sin_port is in network byte order.
    if (ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) != port) continue;
    found.push_back(
        {static_cast<unsigned long long>(fd), (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0});
  }
  return found;
}

} // namespace rivanto::testing
