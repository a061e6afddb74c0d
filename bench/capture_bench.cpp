// How fast PktMon's text output is reduced to flows: about 64 MB of generated text in the shape
// the reduction reads (a group line with the size, then one address line for each point where
// the packet was seen), mostly game traffic with some other UDP mixed in.
#include <cstdio>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "discovery/capture.h"

namespace rivanto {
namespace {

std::string generatedText(std::size_t bytes) {
  std::mt19937 random(7);
  std::string text;
  text.reserve(bytes + 1024);
  char line[512];
  for (unsigned long long group = 1; text.size() < bytes; ++group) {
    unsigned server = random() % 40;
    bool game = random() % 4 != 0;
    int remotePort = game ? 5055 + static_cast<int>(random() % 3) : 443;
    int localPort = 50000 + static_cast<int>(random() % 8);
    int payload = 20 + static_cast<int>(random() % 1200);
    bool incoming = random() % 2 == 0;
    char remote[32], local[32];
    std::snprintf(remote, sizeof remote, "45.%u.%u.%u.%d", 10 + server % 7, server, 7 + server % 3,
                  remotePort);
    std::snprintf(local, sizeof local, "192.168.0.23.%d", localPort);
    std::snprintf(line, sizeof line,
                  "[01]0A2C.1B3F::2024-05-17 21:07:%02d.%09llu [PktMon] PktGroupId %llu, "
                  "PktNumber 1, Appearance 0, Direction %s , Type Ethernet , Component 12, "
                  "Edge 1, Filter 1, OriginalSize %d, LoggedSize 128\n",
                  static_cast<int>(group % 60), group * 7919 % 1000000000, group,
                  incoming ? "Rx" : "Tx", payload + 42);
    text += line;
    int appearances = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < appearances; ++i) {
      std::snprintf(line, sizeof line,
                    "\t3C-52-82-1A-0B-7E > 00-1D-AA-6F-10-C2, ethertype IPv4 (0x0800), length %d: "
                    "%s %s %s: UDP, length %d\n",
                    payload + 42, incoming ? remote : local, i % 2 ? "&gt;" : ">",
                    incoming ? local : remote, payload);
      text += line;
    }
  }
  return text;
}

void parseFlowsThroughput(benchmark::State& state) {
  static const std::string text = generatedText(64u << 20);
  const std::vector<int> ports{5055, 5056, 5057};
  for (auto _ : state) {
    auto flows = parseFlows(text, ports);
    benchmark::DoNotOptimize(flows);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseFlowsThroughput)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rivanto
