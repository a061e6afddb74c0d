// A probe's sampling loop on a thread of its own for one test; ended however the test ends.
#pragma once

#include <thread>

#include "base/sinal.h"
#include "catalog/stats.h"

namespace rivanto::testing {

class RunningProbe {
public:
  explicit RunningProbe(Probe& probe) : loop_([this, &probe] { probe.run(stop_); }) {}
  ~RunningProbe() { stop(); }
  RunningProbe(const RunningProbe&) = delete;
  RunningProbe& operator=(const RunningProbe&) = delete;

  // Ends the loop at its next wake-up and waits for it.
  void stop() {
    stop_.fechar();
    if (loop_.joinable()) loop_.join();
  }

private:
  Sinal stop_;
  std::thread loop_;
};

} // namespace rivanto::testing
