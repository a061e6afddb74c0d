// A stand-in for a running game: keeps a connected UDP socket to its first server and sends to
// it every 200 ms; on SIGUSR1 it connects one more socket to the next server of its arguments.
// Usage: udp_game HOST:PORT [HOST:PORT...]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t more = 0;

int connectTo(const std::string& endpoint) {
  auto colon = endpoint.rfind(':');
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(endpoint.substr(colon + 1))));
  if (inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &to.sin_addr) != 1) return -1;
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    std::perror("connect");
    return -1;
  }
  return fd;
}

} // namespace

int main(int argc, char** argv) {
  std::signal(SIGUSR1, [](int) { more = more + 1; });
  std::vector<int> sockets;
  int next = 1;
  if (argc > next) sockets.push_back(connectTo(argv[next++]));
  for (;;) {
    while (more > 0 && next < argc) {
      more = more - 1;
      sockets.push_back(connectTo(argv[next++]));
    }
    for (int fd : sockets)
      if (fd >= 0) ::send(fd, "ping", 4, 0);
    ::usleep(200 * 1000);
  }
}
