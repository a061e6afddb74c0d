/*
 * Probes handle values 4 to 0xFFFC in steps of 4 and keeps the IPv4 sockets bound to the port;
 * getsockname fails for any other handle.
 */
#include "support/own_sockets.h"

#include <winsock2.h>

#include <windows.h>

namespace rivanto::testing {

std::vector<OwnSocket> socketsOnPort(int port) {
  std::vector<OwnSocket> found;
  for (UINT_PTR handle = 4; handle < 0x10000; handle += 4) {
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (address.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) != port) continue;
    DWORD flags = HANDLE_FLAG_INHERIT;
    bool known = GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags);
    // A handle whose flags cannot be read counts as inheritable.
    found.push_back({handle, known && (flags & HANDLE_FLAG_INHERIT) == 0});
  }
  return found;
}

} // namespace rivanto::testing
