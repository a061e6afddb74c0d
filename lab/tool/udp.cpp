// The game side of the world: servers that echo UDP and say whom they heard (so a test sees
// whether a packet came from the PC or from a relay), the game simulator, and a one-shot question.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comandos.h"

namespace lab {

namespace {

std::optional<sockaddr_in> parseEndpoint(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (::inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1)
    return std::nullopt;
  try {
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoul(text.substr(colon + 1))));
  } catch (...) {
    return std::nullopt;
  }
  return address;
}

// The inverse of parseEndpoint: "IP:PORT" with the port turned back to host order, as eco reports
// the sender.
std::string describe(const sockaddr_in& address) {
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(address.sin_port));
}

// All or nothing: the first bad argument is printed and the whole list is refused; no arguments
// give an empty list, which jogo then rejects.
std::optional<std::vector<sockaddr_in>> parseEndpoints(const Args& args) {
  std::vector<sockaddr_in> endpoints;
  for (const std::string& arg : args) {
    auto endpoint = parseEndpoint(arg);
    if (!endpoint) {
      std::fprintf(stderr, "endereço inválido (IP:PORTA): %s\n", arg.c_str());
      return std::nullopt;
    }
    endpoints.push_back(*endpoint);
  }
  return endpoints;
}

} // namespace

// One UDP socket per port argument; the zeroed address binds it on every local address. Any port
// that cannot be bound ends the program with 1 before anything is served.
int eco(const Args& args) {
  std::vector<pollfd> sockets;
  for (const std::string& arg : args) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoul(arg)));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      std::fprintf(stderr, "eco: porta %s: %s\n", arg.c_str(), std::strerror(errno));
      return 1;
    }
    sockets.push_back({fd, POLLIN, 0});
  }
  if (sockets.empty()) {
    std::fprintf(stderr, "uso: rivanto-lab eco PORTA...\n");
    return 2;
  }
  // recvfrom cuts a datagram longer than this to 2048 bytes, so only that much is echoed.
  char buffer[2048];
  for (;;) {
    if (::poll(sockets.data(), sockets.size(), -1) < 0 && errno != EINTR) return 1;
    for (pollfd& socket : sockets) {
      if (!(socket.revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      const ssize_t got = ::recvfrom(socket.fd, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &size);
      if (got < 0) continue;
      std::string reply =
          "de " + describe(from) + "\n" + std::string(buffer, static_cast<std::size_t>(got));
      ::sendto(socket.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    }
  }
}

// One socket sends to every target, so the kernel gives it a single source port on the first send
// and all servers see the same sender.
int jogo(const Args& args) {
  auto targets = parseEndpoints(args);
  if (!targets || targets->empty()) {
    std::fprintf(stderr, "uso: rivanto-lab jogo IP:PORTA...\n");
    return 2;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  char buffer[2048];
  for (unsigned long round = 0;; ++round) {
    const std::string payload = "rivanto-lab jogo " + std::to_string(round);
    // A target without a route yet (the world still coming up) only makes this round fail.
    for (const sockaddr_in& target : *targets)
      ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&target),
               sizeof target);
    // A game sends a steady stream; twenty rounds a second, reading whatever came back meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    // Each wakeup reads at most one datagram, and replies are thrown away; the loop only waits out
    // the round.
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      // duration_cast truncates, so with 0.7 ms left this is 0 and the round ends a little early
      // rather than poll being called with no wait.
      if (left <= 0) break;
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, static_cast<int>(left)) > 0)
        ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    }
  }
}

// One or two arguments: the endpoint and an optional question, "quem sou eu?" when none is given.
int pergunta(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "uso: rivanto-lab pergunta IP:PORTA [TEXTO]\n");
    return 2;
  }
  auto target = parseEndpoint(args[0]);
  if (!target) {
    std::fprintf(stderr, "endereço inválido (IP:PORTA): %s\n", args[0].c_str());
    return 2;
  }
  const std::string question = args.size() == 2 ? args[1] : "quem sou eu?";
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Connecting the UDP socket fixes its peer, so recv takes only datagrams from that endpoint.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&*target), sizeof *target) != 0) {
    std::fprintf(stderr, "pergunta: %s\n", std::strerror(errno));
    return 1;
  }
  char buffer[2048];
  // Three tries of a second each: the first packet through a fresh tunnel may wait for its
  // handshake.
  for (int attempt = 0; attempt < 3; ++attempt) {
    ::send(fd, question.data(), question.size(), 0);
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 1000) > 0) {
      // An empty datagram also counts as the answer; a failed recv lets the next attempt send
      // again. The answer is written raw, with no newline added.
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got >= 0) {
        std::fwrite(buffer, 1, static_cast<std::size_t>(got), stdout);
        return 0;
      }
    }
  }
  // After three unanswered seconds the program gives up with status 1.
  std::fprintf(stderr, "sem resposta de %s\n", args[0].c_str());
  return 1;
}

} // namespace lab
