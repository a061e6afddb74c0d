// The capture on Linux: the packets themselves, read in process from a packet socket that a
// classic BPF filter limits to IPv4 UDP on the watched ports.
#include "discovery/capture.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_arp.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <set>

namespace rivanto {

namespace {

// Like PktMon's recording, only the start of each packet is kept: the headers are enough.
constexpr unsigned snapLength = 128;

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string failure(const char* what) {
  return std::string("não foi possível capturar pacotes (") + what + "): " + std::strerror(errno);
}

sock_filter statement(std::uint16_t code, std::uint32_t k) {
  return sock_filter{code, 0, 0, k};
}

// IPv4 (the packet's protocol as the kernel knows it), UDP, the first fragment (later ones carry
// no ports), then the source or destination port among `ports`. The offsets count from the IP
// header, which is where a SOCK_DGRAM packet socket's data begins. With more ports than an
// 8-bit jump can pass over, every UDP packet is let through and the reduction picks the ports.
std::vector<sock_filter> udpPortFilter(const std::set<std::uint16_t>& ports) {
  const bool byPort = ports.size() <= 100;
  std::vector<sock_filter> program{
      statement(BPF_LD | BPF_H | BPF_ABS, static_cast<std::uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
      statement(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP),
      statement(BPF_LD | BPF_B | BPF_ABS, 9),
      statement(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_UDP),
      statement(BPF_LD | BPF_H | BPF_ABS, 6),
      statement(BPF_JMP | BPF_JSET | BPF_K, 0x1fff),
  };
  std::vector<std::size_t> toReject{1, 3}, toAccept;
  std::size_t fragmentTest = 5;
  if (byPort) {
    program.push_back(statement(BPF_LDX | BPF_B | BPF_MSH, 0));
    for (std::uint32_t offset : {0u, 2u}) {
      program.push_back(statement(BPF_LD | BPF_H | BPF_IND, offset));
      for (std::uint16_t port : ports) {
        toAccept.push_back(program.size());
        program.push_back(statement(BPF_JMP | BPF_JEQ | BPF_K, port));
      }
    }
  } else {
    program.push_back(statement(BPF_JMP | BPF_JA, 1)); // over the rejection, to accept
  }
  std::size_t reject = program.size();
  program.push_back(statement(BPF_RET | BPF_K, 0));
  std::size_t accept = program.size();
  program.push_back(statement(BPF_RET | BPF_K, snapLength));

  for (std::size_t at : toReject)
    program[at].jf = static_cast<std::uint8_t>(reject - at - 1);
  program[fragmentTest].jt = static_cast<std::uint8_t>(reject - fragmentTest - 1);
  for (std::size_t at : toAccept)
    program[at].jt = static_cast<std::uint8_t>(accept - at - 1);
  // A port test that fails falls through to the next one; after the last, the rejection.
  return program;
}

std::uint16_t read16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// Feeds one received packet (starting at its IP header) to the reduction.
void countPacket(FlowCounter& counter, const unsigned char* packet, std::size_t length) {
  if (length < 20 || packet[0] >> 4 != 4 || packet[9] != IPPROTO_UDP) return;
  std::size_t header = (packet[0] & 0x0f) * 4u;
  if (header < 20 || length < header + 4 || (read16(packet + 6) & 0x1fff) != 0) return;
  FlowCounter::IPv4 source{packet[12], packet[13], packet[14], packet[15]};
  FlowCounter::IPv4 destination{packet[16], packet[17], packet[18], packet[19]};
  auto remote =
      counter.remoteSide(source, read16(packet + header), destination, read16(packet + header + 2));
  if (remote) counter.count(*remote, read16(packet + 2));
}

} // namespace

Result<std::vector<Flow>> captureUDP(const std::vector<int>& ports,
                                     std::chrono::milliseconds duration) {
  std::set<std::uint16_t> watched;
  for (int port : ports)
    if (port > 0 && port <= 65535) watched.insert(static_cast<std::uint16_t>(port));

  // Protocol 0 receives nothing until the bind below, so no packet slips in before the filter.
  Descriptor socket{::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0) return falha(failure("socket"));
  std::vector<sock_filter> program = udpPortFilter(watched);
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::setsockopt(socket.fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0)
    return falha(failure("filtro"));
  int buffer = 4 << 20; // a burst of game traffic while this thread is busy; the kernel may cap it
  ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  sockaddr_ll all{};
  all.sll_family = AF_PACKET;
  all.sll_protocol = htons(ETH_P_ALL); // every packet, sent ones included
  if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&all), sizeof all) != 0)
    return falha(failure("bind"));

  FlowCounter counter(ports);
  auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{socket.fd, POLLIN, 0};
    int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return falha(failure("poll"));
    if (ready <= 0) continue;
    for (;;) {
      unsigned char packet[snapLength];
      sockaddr_ll from{};
      socklen_t size = sizeof from;
      ssize_t got = ::recvfrom(socket.fd, packet, sizeof packet, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &size);
      if (got < 0) break;
      // Loopback shows each packet twice, leaving and arriving: count it once.
      if (from.sll_pkttype == PACKET_OUTGOING && from.sll_hatype == ARPHRD_LOOPBACK) continue;
      countPacket(counter, packet, static_cast<std::size_t>(got));
    }
  }
  return counter.flows();
}

std::uint64_t espacoLivreMB(const std::string& folder) {
  struct statvfs volume {};
  if (::statvfs(folder.c_str(), &volume) != 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize >> 20;
}

} // namespace rivanto
