/*
 * Sends one ICMP echo through a socket opened for that echo alone, then waits with poll for the
 * matching reply until a deadline. openIcmpSocket picks a raw socket when running as root and the
 * datagram kind otherwise. pingOnce builds the request from the shared payload, a process-wide
 * sequence number and a checksum. It then discards received packets until one matches on source
 * address, type, identifier (raw sockets only), sequence and payload. The sequence counter is the
 * only state shared between calls, so concurrent echoes take no lock.
 */
#include "catalog/ping.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/ipaddr.h"

namespace rivanto {

namespace {

// Shared by every thread; fetch_add gives each echo its own sequence, wrapping from 65535 to 0, so
// concurrent echoes to one host can tell their replies apart.
std::atomic<std::uint16_t> nextSequence{1};

// Ones'-complement sum of big-endian 16-bit words, folded and inverted. An odd last byte counts as
// the high byte of a zero-padded word. It runs while bytes 2 and 3 are still zero, and its result
// is then written into them.
std::uint16_t checksum(const unsigned char* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2)
    sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  // Carries are folded back in: 0x1FFFE becomes 0xFFFE + 0x1 = 0xFFFF, whose complement is 0.
  while (sum >> 16)
    sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Owns the descriptor and closes it on every return from pingOnce; a negative descriptor from a
// failed open is left alone.
class Socket {
public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

private:
  int fd_;
};

// A raw ICMP socket needs root; the datagram kind is what unprivileged users may open (where
// the system allows it). With the datagram kind the kernel picks the identifier and hands this
// socket only its own replies, without the IP header.
int openIcmpSocket(bool& raw) {
  raw = geteuid() == 0;
  if (raw) {
    int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) return fd;
    // A raw open that fails even as root falls back to the datagram kind, so raw stays true only
    // for a raw descriptor.
    raw = false;
  }
  return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

} // namespace

Result<std::chrono::microseconds> pingOnce(const std::string& address,
                                           std::chrono::milliseconds timeout) {
  using namespace std::chrono;
  bool raw = false;
  Socket sock(openIcmpSocket(raw));
  if (sock.fd() < 0) return falha("IcmpCreateFile falhou");

  auto ipv4 = parseIPv4(address);
  if (!ipv4) return falha("IP inválido");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr, ipv4->data(), 4);

  std::uint16_t sequence = nextSequence.fetch_add(1);
  // The kernel replaces this identifier on a datagram socket, which is why replies are matched on
  // it only when raw.
  std::uint16_t identifier = static_cast<std::uint16_t>(getpid() ^ (sequence << 4));
  // An 8-byte header (type, code, checksum, identifier, sequence) and the payload, zero-filled
  // first so code and checksum start at 0.
  unsigned char request[8 + pingPayloadSize] = {};
  request[0] = ICMP_ECHO;
  request[4] = static_cast<unsigned char>(identifier >> 8);
  request[5] = static_cast<unsigned char>(identifier & 0xff);
  request[6] = static_cast<unsigned char>(sequence >> 8);
  request[7] = static_cast<unsigned char>(sequence & 0xff);
  std::memcpy(request + 8, pingPayload, pingPayloadSize);
  std::uint16_t sum = checksum(request, sizeof request);
  request[2] = static_cast<unsigned char>(sum >> 8);
  request[3] = static_cast<unsigned char>(sum & 0xff);

  auto sent = steady_clock::now();
  auto deadline = sent + timeout;
  // A failed send is reported the same way as a missing reply.
  if (sendto(sock.fd(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) < 0)
    return falha("sem resposta");

  unsigned char buffer[1500];
  while (true) {
    // The time left is recomputed on every pass, so discarded packets never extend the wait: with
    // 1500 ms and a stray packet at 400 ms, the next poll gets about 1100 ms.
    auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left < 0) return falha("sem resposta");
    pollfd waiting{sock.fd(), POLLIN, 0};
    int ready = poll(&waiting, 1, static_cast<int>(left));
    // A signal retries with the time left; a time-out (0) or any other poll error ends the echo.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return falha("sem resposta");

    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t got = recvfrom(sock.fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                           &fromSize);
    if (got <= 0) continue;
    // Taken before the checks below, so filtering adds nothing to the measured time.
    auto arrived = steady_clock::now();
    if (from.sin_addr.s_addr != to.sin_addr.s_addr) continue;

    std::size_t offset = 0;
    if (raw) {
      // The low nibble is the header length in 32-bit words: 5 gives 20 bytes, and anything
      // shorter cannot be a valid header.
      offset = static_cast<std::size_t>(buffer[0] & 0x0f) * 4; // past the IP header
      if (offset < 20) continue;
    }
    std::size_t size = static_cast<std::size_t>(got);
    // The reply must hold a full echo of the request after any IP header.
    if (size < offset + sizeof request) continue;
    const unsigned char* icmp = buffer + offset;
    // A raw socket also sees other programs' replies and, on loopback, our own request.
    if (icmp[0] != ICMP_ECHOREPLY || icmp[1] != 0) continue;
    if (raw && (icmp[4] != request[4] || icmp[5] != request[5])) continue;
    if (icmp[6] != request[6] || icmp[7] != request[7]) continue;
    if (std::memcmp(icmp + 8, pingPayload, pingPayloadSize) != 0) continue;
    // Whole milliseconds, as the Windows echo reports them.
    return duration_cast<milliseconds>(arrived - sent);
  }
}

void closeIcmpHandle() {} // every echo uses a socket of its own

} // namespace rivanto
