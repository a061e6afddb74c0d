// How long the state document takes to build with full probes and many flows, and what one
// /api/state round trip costs beside a static body of the same size from the same server, both
// over one kept-alive connection as the interface polls.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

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
    a.instalarWireGuard = [](const Sinal&) -> Result<> { return {}; };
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
    benchmark::DoNotOptimize(loaded.app->stateReply());
}
BENCHMARK(BM_StateBuild)->Unit(benchmark::kMicrosecond);

// The same on a new thread each time, as the server runs a handler today: the difference is
// what a fresh thread and its trimmed heap add to each poll.
void BM_StateBuildOnFreshThread(benchmark::State& state) {
  Loaded loaded;
  for (auto _ : state)
    std::thread([&] { benchmark::DoNotOptimize(loaded.app->stateReply()); }).join();
}
BENCHMARK(BM_StateBuildOnFreshThread)->Unit(benchmark::kMicrosecond);

void BM_StaticCopyOnFreshThread(benchmark::State& state) {
  Loaded loaded;
  const std::string body = loaded.app->stateReply();
  for (auto _ : state)
    std::thread([&] { benchmark::DoNotOptimize(std::string(body)); }).join();
}
BENCHMARK(BM_StaticCopyOnFreshThread)->Unit(benchmark::kMicrosecond);

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Alternates one /api/state poll and one fetch of a static body of the same size (a copy of the
// state reply, served by the same router) over two kept-alive connections, so both see the same
// machine load; reports the medians, their ratio and the p99 of each in microseconds.
void BM_StateVsStatic(benchmark::State& state) {
  Loaded loaded;
  auto server = HttpServer::listen("127.0.0.1", 0);
  if (!server) {
    state.SkipWithError("listen failed");
    return;
  }
  HttpRouter router;
  router.fallback(serveEmbeddedFile);
  routes(*loaded.app, router, "token");
  const std::string staticBody = loaded.app->stateReply();
  router.route("/bench/static", [&staticBody](const HttpRequest&) {
    return HttpResponse{200, "application/json", staticBody, {}};
  });
  (*server)->serve(router);
  std::string address = (*server)->address();
  testing::HttpConnection statePoller(address), staticFetcher(address);
  const std::map<std::string, std::string> token{{"X-Zuvel-Token", "token"}};

  using clock = std::chrono::steady_clock;
  auto micros = [](clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
  };
  std::vector<double> stateTimes, staticTimes;
  std::size_t stateBytes = 0, staticBytes = 0;
  for (auto _ : state) {
    auto start = clock::now();
    auto reply = statePoller.request("GET", "/api/state", token);
    auto middle = clock::now();
    auto plain = staticFetcher.request("GET", "/bench/static", token);
    auto end = clock::now();
    if (reply.status != 200 || plain.status != 200) {
      state.SkipWithError("request failed");
      break;
    }
    stateTimes.push_back(micros(middle - start));
    staticTimes.push_back(micros(end - middle));
    stateBytes = reply.body.size();
    staticBytes = plain.body.size();
  }
  double stateMedian = percentile(stateTimes, 0.5), staticMedian = percentile(staticTimes, 0.5);
  state.counters["state_us"] = stateMedian;
  state.counters["static_us"] = staticMedian;
  state.counters["ratio"] = staticMedian > 0 ? stateMedian / staticMedian : 0;
  state.counters["state_p99_us"] = percentile(stateTimes, 0.99);
  state.counters["static_p99_us"] = percentile(staticTimes, 0.99);
  state.counters["bytes"] = static_cast<double>(stateBytes);
  std::printf("state %zu B: median %.0f us, p99 %.0f us | static %zu B: median %.0f us, p99 %.0f "
              "us | ratio %.2f\n",
              stateBytes, stateMedian, percentile(stateTimes, 0.99), staticBytes, staticMedian,
              percentile(staticTimes, 0.99), staticMedian > 0 ? stateMedian / staticMedian : 0);
}
// A fixed count runs it once, so the printed line is the one measurement.
BENCHMARK(BM_StateVsStatic)->Unit(benchmark::kMicrosecond)->Iterations(3000);

} // namespace
} // namespace rivanto
