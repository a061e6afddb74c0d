// Small synchronisation pieces for the background tasks: a signal closed once that any number
// of threads wait on, a request slot that holds at most one pending request, and a sleep that
// ends early when a stop is requested.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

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
    cv_.notify_all();
    return true;
  }
  // Takes the pending request, waiting up to `timeout` (or until stop) for one.
  bool receber(std::stop_token stop, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, stop, timeout, [&] { return pendente_; });
    bool had = pendente_;
    pendente_ = false;
    return had;
  }
  bool pendente() const {
    std::lock_guard lock(mu_);
    return pendente_;
  }

private:
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool pendente_ = false;
};

// Sleeps for `duration` unless a stop is requested first; returns false when stopped.
inline bool dormir(std::stop_token stop, std::chrono::steady_clock::duration duration) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  return !cv.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

} // namespace rivanto
