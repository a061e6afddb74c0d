#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "base/http_server.h"
#include "support/http_client.h"

namespace rivanto {
namespace {

// Every descriptor of this process that is a socket bound to the port: the server's listener
// and its accepted connections (a client's own socket has another local port).
std::vector<int> socketsOnPort(int port) {
  std::vector<int> found;
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (address.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) == port) found.push_back(fd);
  }
  return found;
}

// Children such as wg-quick must not inherit the server's sockets.
TEST(HttpServerLinux, SocketsAreCloseOnExec) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  (*server)->serve([](const HttpRequest&) { return HttpResponse{200, "text/plain", "ok", {}}; });
  std::string address = (*server)->address();
  testing::RawConnection client(address); // kept alive: its accepted socket stays open
  ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: " + address + "\r\n\r\n"));
  ASSERT_EQ(client.read().body, "ok");

  auto sockets = socketsOnPort(std::stoi(address.substr(address.rfind(':') + 1)));
  EXPECT_EQ(sockets.size(), 2u); // the listener and the accepted connection
  for (int fd : sockets)
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
}

} // namespace
} // namespace rivanto
