#include <windows.h>
#include <winsock2.h>

#include <gtest/gtest.h>

#include "base/http_server.h"
#include "support/http_client.h"

namespace rivanto {
namespace {

// Every handle of this process that is a socket bound to the port: the server's listener and
// its accepted connections (a client's own socket has another local port).
std::vector<SOCKET> socketsOnPort(int port) {
  std::vector<SOCKET> found;
  for (UINT_PTR handle = 4; handle < 0x10000; handle += 4) {
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    if (address.ss_family != AF_INET) continue;
    if (ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) == port) found.push_back(handle);
  }
  return found;
}

// Children started with inherited handles must not receive the server's sockets.
TEST(HttpServerWindows, SocketsAreNotInheritable) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  (*server)->serve([](const HttpRequest&) { return HttpResponse{200, "text/plain", "ok", {}}; });
  std::string address = (*server)->address();
  testing::RawConnection client(address); // kept alive: its accepted socket stays open
  ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: " + address + "\r\n\r\n"));
  ASSERT_EQ(client.read().body, "ok");

  auto sockets = socketsOnPort(std::stoi(address.substr(address.rfind(':') + 1)));
  EXPECT_EQ(sockets.size(), 2u); // the listener and the accepted connection
  for (SOCKET socket : sockets) {
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(socket), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u) << "socket " << socket;
  }
}

} // namespace
} // namespace rivanto
