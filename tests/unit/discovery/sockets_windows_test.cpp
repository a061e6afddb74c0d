/*
 * Binds a loopback UDP socket and checks that the UDP owner table lists its port with this process
 * as owner.
 */
#include "discovery/sockets.h"

#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>

#include "base/windows_security.h"

namespace rivanto {
namespace {

TEST(UdpOwnersWindows, NamesTheProcessHoldingThePort) {
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port zero from the value-initialised address lets the system pick a free port, which
  // getsockname reads back below.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);

  // The table is taken while the socket is still open and holding the port.
  auto owners = udpOwners();
  ::closesocket(s);
  WSACleanup();
  ASSERT_TRUE(owners.contains(port));
  // Wine lists the endpoint but reports no owner for it (process id 0).
  if (!runningUnderWine()) {
    EXPECT_EQ(owners[port], GetCurrentProcessId());
  }
}

} // namespace
} // namespace rivanto
