#include "discovery/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace rivanto {
namespace {

// A UDP socket on loopback, bound to a port of the system's choice and connected when asked.
struct UdpSocket {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  int port = 0;
  explicit UdpSocket(int connectTo = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    if (connectTo) {
      a.sin_port = htons(static_cast<uint16_t>(connectTo));
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
  }
  ~UdpSocket() { ::close(fd); }
};

TEST(UdpOwnersLinux, NamesTheProcessHoldingThePort) {
  UdpSocket socket;
  auto owners = udpOwners();
  ASSERT_TRUE(owners.contains(socket.port));
  EXPECT_EQ(owners[socket.port], static_cast<std::uint32_t>(::getpid()));
}

TEST(GameSocketsLinux, ConnectedSocketsToPrivateAddressesAreNoGameServers) {
  UdpSocket server;
  UdpSocket client(server.port);
  EXPECT_TRUE(gameSockets({static_cast<std::uint32_t>(::getpid())}).empty());
}

} // namespace
} // namespace rivanto
