#include "core/interrupt.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace rivanto {

void onInterrupt(std::function<void()> handler) {
  // Block the signals in every thread and take them synchronously on one of our own, so the
  // handler may lock and log freely.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, handler = std::move(handler)] {
    int signal = 0;
    for (;;) {
      if (sigwait(&set, &signal) == 0) handler();
    }
  }).detach();
}

} // namespace rivanto
