#include "core/interrupt.h"

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace rivanto {

namespace {
int wakeFds[2] = {-1, -1};

// Only async-signal-safe work here: one byte down a pipe to the thread that does the rest.
void onSignal(int) {
  char byte = 1;
  [[maybe_unused]] auto written = ::write(wakeFds[1], &byte, 1);
}
} // namespace

// A real handler rather than a blocked signal, so the program also stops when it runs as the
// first process of a namespace (which drops signals that have no handler).
void onInterrupt(std::function<void()> handler) {
  if (::pipe2(wakeFds, O_CLOEXEC) != 0) return;
  std::thread([handler = std::move(handler)] {
    char byte;
    while (::read(wakeFds[0], &byte, 1) > 0)
      handler();
  }).detach();
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

} // namespace rivanto
