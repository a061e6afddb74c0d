// How long the state document takes to build with full probes and many flows, and what one
// /api/state round trip over loopback costs beside fetching a static file from the same server.
#include <benchmark/benchmark.h>

#include "base/http_server.h"
#include "core/api.h"
#include "core/app.h"
#include "support/data_dir.h"
#include "support/http_client.h"
#include "tunnel/conf.h"

namespace rivanto {
namespace {

const char* conf = "[Interface]\nPrivateKey = "
                   "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.66.0.2/32\n"
                   "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nEndpoint = "
                   "192.0.2.20:24820\n";

struct Loaded {
  testing::DataDir data;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  std::unique_ptr<App> app;

  Loaded() {
    Ambiente a;
    a.clock = [this] { return now; };
    a.admin = [] { return true; };
    a.wireguard = [] { return std::string("/usr/bin/wg-quick"); };
    a.tunnelRunning = [] { return true; };
    a.tunnelDown = []() -> Result<> { return {}; };
    a.tunnelUp = [](const std::string&) -> Result<> { return {}; };
    a.tunnelTransfer = [] { return Transfer{1, 2}; };
    a.instalarWireGuard = [] {};
    a.novaProbe = [this] { return std::make_shared<Probe>(nullptr, [this] { return now; }); };
    app = std::make_unique<App>(std::move(a));
    for (const Server& s : servers())
      (void)saveServerConf(confID(s), conf);
    // 31 minutes of one sample a second: 60 samples and 30 closed buckets in every probe.
    std::vector<Probe*> probes{app->gameProbe.get()};
    for (auto& [id, probe] : app->serverProbes)
      probes.push_back(probe.get());
    for (Probe* probe : probes)
      for (int i = 31 * 60; i > 0; --i)
        probe->add(now - std::chrono::seconds(i), i % 17 == 0, 20 + i % 7);
    (void)app->connect("albion-americas", "sp2");
    for (int i = 0; i < 50; ++i) {
      auto flow = std::make_shared<LiveFlow>();
      flow->flow.IP = "5.188.125." + std::to_string(i);
      flow->flow.Port = 5055 + i % 3;
      flow->Rate = 1000.0 * (i % 9);
      flow->RateAt = now;
      flow->First = now - std::chrono::seconds(i);
      flow->Last = now;
      app->flows[flow->flow.IP + ":" + std::to_string(flow->flow.Port)] = flow;
    }
  }
};

void BM_StateBuild(benchmark::State& state) {
  Loaded loaded;
  for (auto _ : state)
    benchmark::DoNotOptimize(encodeApiJson(loaded.app->state()));
}
BENCHMARK(BM_StateBuild)->Unit(benchmark::kMicrosecond);

void roundTrip(benchmark::State& state, const std::string& path) {
  Loaded loaded;
  auto server = HttpServer::listen("127.0.0.1", 0);
  HttpRouter router;
  router.fallback(serveEmbeddedFile);
  routes(*loaded.app, router, "token");
  (*server)->serve(router);
  std::string address = (*server)->address();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = testing::httpRequest(address, "GET", path, {{"X-Zuvel-Token", "token"}});
    if (reply.status != 200) state.SkipWithError("request failed");
    bytes = reply.body.size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ApiStateRoundTrip(benchmark::State& state) {
  roundTrip(state, "/api/state");
}
void BM_StaticFileRoundTrip(benchmark::State& state) {
  roundTrip(state, "/icone.svg");
}
BENCHMARK(BM_ApiStateRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticFileRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace rivanto
