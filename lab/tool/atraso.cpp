// User-space delays for the router node (this kernel has no netem): iptables sends each path's
// packets to an NFQUEUE whose number is the delay in milliseconds, and this program accepts every
// packet once it has waited that long. One delay per queue keeps each queue first in, first out.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>

#include <arpa/inet.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <sys/socket.h>

#include <libnetfilter_queue/libnetfilter_queue.h>

#include "comandos.h"

namespace lab {

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
  Clock::time_point due;
  std::uint32_t id;
};

struct Queue {
  nfq_q_handle* handle = nullptr;
  std::chrono::milliseconds delay{};
  std::deque<Held> held;
};

int onPacket(nfq_q_handle*, nfgenmsg*, nfq_data* data, void* context) {
  auto* queue = static_cast<Queue*>(context);
  nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
  if (header) queue->held.push_back({Clock::now() + queue->delay, ntohl(header->packet_id)});
  return 0;
}

void releaseDue(std::deque<std::unique_ptr<Queue>>& queues) {
  const auto now = Clock::now();
  for (auto& queue : queues) {
    while (!queue->held.empty() && queue->held.front().due <= now) {
      nfq_set_verdict(queue->handle, queue->held.front().id, NF_ACCEPT, 0, nullptr);
      queue->held.pop_front();
    }
  }
}

// Milliseconds until the next packet is due, rounded up; -1 when none is held.
int nextWait(const std::deque<std::unique_ptr<Queue>>& queues) {
  auto next = Clock::time_point::max();
  for (const auto& queue : queues)
    if (!queue->held.empty() && queue->held.front().due < next) next = queue->held.front().due;
  if (next == Clock::time_point::max()) return -1;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return wait < 0 ? 0 : static_cast<int>(wait);
}

} // namespace

int atraso(const Args& args) {
  if (args.empty()) {
    std::fprintf(stderr, "uso: rivanto-lab atraso FILA... (a fila N atrasa N ms)\n");
    return 2;
  }
  nfq_handle* nfq = nfq_open();
  if (!nfq) {
    std::perror("nfq_open");
    return 1;
  }
  std::deque<std::unique_ptr<Queue>> queues;
  for (const std::string& arg : args) {
    auto queue = std::make_unique<Queue>();
    const unsigned long number = std::stoul(arg);
    queue->delay = std::chrono::milliseconds(number);
    queue->handle =
        nfq_create_queue(nfq, static_cast<std::uint16_t>(number), onPacket, queue.get());
    if (!queue->handle) {
      std::fprintf(stderr, "fila %lu: %s\n", number, std::strerror(errno));
      return 1;
    }
    // Only the verdict is needed, never the packet's bytes.
    nfq_set_mode(queue->handle, NFQNL_COPY_META, 0);
    nfq_set_queue_maxlen(queue->handle, 8192);
    queues.push_back(std::move(queue));
  }
  const int fd = nfq_fd(nfq);
  std::fprintf(stderr, "atraso: %zu fila(s) prontas\n", queues.size());
  alignas(8) char buffer[65536];
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, nextWait(queues));
    if (ready > 0) {
      // Drain what has arrived without blocking, so a burst does not wait behind the clock.
      for (;;) {
        const ssize_t size = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (size < 0) {
          if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
          if (errno == ENOBUFS) continue; // the kernel dropped some under load; carry on
          std::perror("recv");
          return 1;
        }
        nfq_handle_packet(nfq, buffer, static_cast<int>(size));
      }
    }
    releaseDue(queues);
  }
}

} // namespace lab
