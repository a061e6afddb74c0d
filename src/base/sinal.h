// Small synchronisation pieces for the background tasks: a signal closed once that any number
// of threads wait on (with or without a time limit), and a request slot that holds at most one
// pending request.
//
// Built on a plain mutex and condition variable on purpose: the standard stop_token waits rely
// on atomic waits that can deadlock with the Windows toolchain's C++ library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace rivanto {

class Sinal {
public:
  // Closes the signal; returns false when it was already closed.
  bool fechar() {
    std::lock_guard lock(mu_);
    if (fechado_) return false;
    fechado_ = true;
    cv_.notify_all();
    return true;
  }
  bool fechado() const {
    std::lock_guard lock(mu_);
    return fechado_;
  }
  void esperar() const {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return fechado_; });
  }
  // Waits up to `duration`; true when the signal is closed (a loop's cue to end).
  bool esperarPor(std::chrono::steady_clock::duration duration) const {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, duration, [&] { return fechado_; });
  }

private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool fechado_ = false;
};

// A channel with one slot: a second request while one is pending is dropped.
class Pedido {
public:
  bool enviar() {
    std::lock_guard lock(mu_);
    if (pendente_) return false;
    pendente_ = true;
    return true;
  }
  // Takes the pending request, if there is one.
  bool tomar() {
    std::lock_guard lock(mu_);
    bool had = pendente_;
    pendente_ = false;
    return had;
  }

private:
  std::mutex mu_;
  bool pendente_ = false;
};

} // namespace rivanto
