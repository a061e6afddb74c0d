// An App over a stand-in world: a clock the test moves, probes that never ping on their own,
// and a tunnel whose state and counters the test sets.
#pragma once

#include <atomic>
#include <memory>

#include "core/app.h"
#include "support/data_dir.h"

namespace rivanto::testing {

struct FakeWorld {
  std::chrono::system_clock::time_point now =
      std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  bool admin = true;
  std::string wireguard = "/usr/bin/wg-quick";
  bool running = false;
  Transfer transfer{1234, 5678};
  std::vector<std::string> upConfs; // the configurations brought up, in order
  std::atomic<int> downs = 0;
  std::optional<std::string> upError;
  std::optional<std::string> downError; // the take-down fails and the tunnel stays
  // Called inside a bring-up (after the old tunnel went) and inside a take-down (after the tunnel
  // went), so a test can look at the App in the middle of one.
  std::function<void()> duringUp, duringDown;
  std::atomic<int> installs = 0;
  // The installation itself, run on the App's installation thread; success when unset.
  std::function<Result<>(const Sinal&)> install;

  Ambiente ambiente() {
    Ambiente a;
    a.clock = [this] { return now; };
    a.admin = [this] { return admin; };
    a.wireguard = [this] { return wireguard; };
    a.tunnelRunning = [this] { return running; };
    a.tunnelDown = [this]() -> Result<> {
      ++downs;
      if (downError) return falha(*downError);
      running = false;
      if (duringDown) duringDown();
      return {};
    };
    a.tunnelUp = [this](const std::string& conf) -> Result<> {
      upConfs.push_back(conf);
      if (downError) return falha(*downError);
      running = false;
      if (duringUp) duringUp();
      if (upError) return falha(*upError);
      running = true;
      return {};
    };
    a.tunnelTransfer = [this] { return transfer; };
    a.instalarWireGuard = [this](const Sinal& stop) -> Result<> {
      ++installs;
      return install ? install(stop) : Result<>{};
    };
    a.novaProbe = [this] { return std::make_shared<Probe>(nullptr, [this] { return now; }); };
    a.pausaAntesDeInstalar = std::chrono::milliseconds(0);
    return a;
  }
};

// Answered samples of `ms` each, one a second, ending now.
inline void feed(Probe& probe, FakeWorld& world, int count, double ms) {
  for (int i = 0; i < count; ++i)
    probe.add(world.now - std::chrono::seconds(count - i), ms <= 0, ms > 0 ? ms : 0);
}

inline const char* validConf() {
  return "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
         "Address = 10.66.0.2/32\nDNS = 1.1.1.1\n\n[Peer]\n"
         "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
         "Endpoint = 192.0.2.20:24820\nAllowedIPs = 0.0.0.0/0\n";
}

} // namespace rivanto::testing
