// The bridge from this namespace's loopback into another network namespace's loopback, at the
// same port: the listener is opened here, then the program moves into the other namespace, so
// every connection it makes from then on starts there.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comandos.h"

namespace lab {

namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Copies both ways until both sides have finished sending; a side that ends its sending has it
// passed on as a half close, so HTTP keep-alive and closing work as they would directly.
void pump(int a, int b) {
  bool aOpen = true, bOpen = true;
  char buffer[16384];
  while (aOpen || bOpen) {
    pollfd fds[2] = {{aOpen ? a : -1, POLLIN, 0}, {bOpen ? b : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const int from = i == 0 ? a : b, to = i == 0 ? b : a;
      const ssize_t size = ::recv(from, buffer, sizeof buffer, 0);
      bool ended = size <= 0;
      for (ssize_t sent = 0; !ended && sent < size;) {
        const ssize_t n =
            ::send(to, buffer + sent, static_cast<std::size_t>(size - sent), MSG_NOSIGNAL);
        if (n <= 0)
          ended = true;
        else
          sent += n;
      }
      if (ended) {
        ::shutdown(to, SHUT_WR);
        (i == 0 ? aOpen : bOpen) = false;
        if (size < 0) aOpen = bOpen = false; // a reset ends both ways
      }
    }
  }
  ::close(a);
  ::close(b);
}

} // namespace

int ponte(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "uso: rivanto-lab ponte PORTA /proc/PID/ns/net\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::stoul(args[0]));
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in here = loopback(port);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&here), sizeof here) != 0 ||
      ::listen(listener, 64) != 0) {
    std::fprintf(stderr, "ponte: a porta 127.0.0.1:%u não está livre aqui: %s\n", port,
                 std::strerror(errno));
    return 1;
  }
  const int target = ::open(args[1].c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "ponte: %s: %s\n", args[1].c_str(), std::strerror(errno));
    return 1;
  }
  ::close(target);
  for (;;) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      std::perror("accept");
      return 1;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in there = loopback(port);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&there), sizeof there) != 0) {
      if (server >= 0) ::close(server);
      ::close(client);
      continue;
    }
    std::thread(pump, client, server).detach();
  }
}

} // namespace lab
