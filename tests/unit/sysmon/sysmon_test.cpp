#include <gtest/gtest.h>

#include <thread>

#include "support/wait.h"
#include "sysmon/sysmon.h"

namespace rivanto {
namespace {

TEST(SysMonMath, CpuPercentFromTwoReadings) {
  struct Case {
    CpuTimes previous, current;
    double pct;
  } cases[] = {
      {{0, 0}, {500, 1000}, 0},        // no earlier reading
      {{400, 1000}, {400, 1000}, 0},   // identical readings
      {{400, 1000}, {900, 2000}, 50},  // half of the new time idle
      {{400, 1000}, {400, 2000}, 100}, // none of it idle
      {{400, 1000}, {1400, 2000}, 0},  // all of it idle
      {{400, 1000}, {1900, 2000}, 0},  // more idle than time passed: clamped
      {{400, 1000}, {100, 2000}, 100}, // idle counter went backwards: clamped
      {{400, 2000}, {400, 1000}, 0},   // total went backwards
      {{100, 1000}, {175, 1100}, 25},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(cpuPercent(c.previous, c.current), c.pct)
        << c.previous.idle << "/" << c.previous.total << " -> " << c.current.idle << "/"
        << c.current.total;
}

TEST(SysMonMath, MemoryInGibibytesUnrounded) {
  constexpr std::uint64_t gib = 1ull << 30;
  struct Case {
    MemStatus mem;
    double total, used, pct;
  } cases[] = {
      {{16 * gib, 4 * gib}, 16, 12, 75},
      // What a 16 GB machine reports, less the firmware's share: not rounded to 16.
      {{17'079'074'816, 17'079'074'816}, 17'079'074'816.0 / gib, 0, 0},
      {{8 * gib + gib / 2, gib / 2}, 8.5, 8, 800.0 / 8.5},
      {{0, 0}, 0, 0, 0},             // a failed reading leaves the figures at 0
      {{4 * gib, 5 * gib}, 4, 0, 0}, // a torn reading never shows negative use
  };
  for (const Case& c : cases) {
    SysInfo info;
    setMemory(info, c.mem);
    EXPECT_DOUBLE_EQ(info.RAMTotal, c.total) << c.mem.total;
    EXPECT_DOUBLE_EQ(info.RAMUsed, c.used) << c.mem.total;
    EXPECT_DOUBLE_EQ(info.RAMPct, c.pct) << c.mem.total;
  }
}

TEST(SysMonMath, GpuLoadOfAllEngines) {
  struct Case {
    std::vector<GpuInstance> instances;
    double pct;
  } cases[] = {
      {{}, 0},
      {{{true, 0}, {true, 0}}, 0},
      {{{true, 70}, {true, 60}}, 100}, // two busy cards together
      {{{true, 30}, {false, 90}, {true, 12.5}}, 42.5},
      {{{false, 80}}, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(gpuPercent(c.instances), c.pct);
}

TEST(SysMonMath, GpuNameSkipsBasicAndRemoteDrivers) {
  struct Case {
    std::vector<std::string> descriptions;
    std::string name;
  } cases[] = {
      {{"Microsoft Basic Display Adapter", "NVIDIA GeForce RTX 3060", "", ""},
       "NVIDIA GeForce RTX 3060"},
      {{"", "Microsoft Remote Display Adapter", "AMD Radeon RX 6600", "Intel UHD"},
       "AMD Radeon RX 6600"},
      {{"Microsoft Basic Render Driver", "", "", ""}, ""},
      {{"", "", "", ""}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pickGpuName(c.descriptions), c.name);
}

// A machine whose readings the test sets; counts how often the names are asked for.
struct FakeMachine {
  std::vector<CpuTimes> cpu; // consumed in order; nothing once used up
  std::optional<MemStatus> mem;
  std::optional<double> gpu;
  int nameReads = 0;
};

class FakeReader : public SysReader {
public:
  explicit FakeReader(FakeMachine& m) : m_(m) {}
  std::string cpuName() override {
    ++m_.nameReads;
    return "Processador Teste";
  }
  std::string gpuName() override { return "Placa Teste"; }
  std::optional<CpuTimes> cpuTimes() override {
    if (m_.cpu.empty()) return std::nullopt;
    CpuTimes t = m_.cpu.front();
    m_.cpu.erase(m_.cpu.begin());
    return t;
  }
  std::optional<MemStatus> memory() override { return m_.mem; }
  std::optional<double> gpuLoad() override { return m_.gpu; }

private:
  FakeMachine& m_;
};

TEST(SysSampler, SamplesMeasureFromThePreviousReading) {
  constexpr std::uint64_t gib = 1ull << 30;
  FakeMachine m{{{100, 1000}, {150, 1100}, {150, 1100}}, MemStatus{8 * gib, 2 * gib}, 37.5};
  SysSampler sampler(std::make_unique<FakeReader>(m));

  SysInfo first = sampler.sample();
  EXPECT_EQ(first.CPUName, "Processador Teste");
  EXPECT_EQ(first.GPUName, "Placa Teste");
  EXPECT_DOUBLE_EQ(first.CPUPct, 50); // from the reading taken when the sampler was made
  EXPECT_TRUE(first.GPUOk);
  EXPECT_DOUBLE_EQ(first.GPUPct, 37.5);
  EXPECT_DOUBLE_EQ(first.RAMTotal, 8);
  EXPECT_DOUBLE_EQ(first.RAMUsed, 6);
  EXPECT_DOUBLE_EQ(first.RAMPct, 75);

  EXPECT_DOUBLE_EQ(sampler.sample().CPUPct, 0); // identical readings
  SysInfo failed = sampler.sample();            // the system times could not be read
  EXPECT_DOUBLE_EQ(failed.CPUPct, 0);
  EXPECT_EQ(m.nameReads, 1);
}

TEST(SysSampler, MissingPiecesStayEmpty) {
  FakeMachine m; // no CPU times, no memory status, no GPU counter
  SysSampler sampler(std::make_unique<FakeReader>(m));
  SysInfo info = sampler.sample();
  EXPECT_FALSE(info.GPUOk);
  EXPECT_DOUBLE_EQ(info.GPUPct, 0);
  EXPECT_DOUBLE_EQ(info.CPUPct, 0);
  EXPECT_DOUBLE_EQ(info.RAMTotal, 0);
  EXPECT_DOUBLE_EQ(info.RAMPct, 0);
  EXPECT_EQ(toJson(info).dump(),
            R"({"cpuName":"Processador Teste","cpuPct":0,"gpuName":"Placa Teste","gpuPct":0,)"
            R"("gpuOk":false,"ramUsedGB":0,"ramTotalGB":0,"ramPct":0})");
}

TEST(SysMon, PublishesAtOnceAndKeepsTheLastSnapshotAfterStop) {
  SysMon mon;
  EXPECT_EQ(toJson(mon.get()).dump(),
            R"({"cpuName":"","cpuPct":0,"gpuName":"","gpuPct":0,"gpuOk":false,)"
            R"("ramUsedGB":0,"ramTotalGB":0,"ramPct":0})");

  FakeMachine m{{{100, 1000}, {100, 2000}}, MemStatus{1ull << 30, 0}, std::nullopt};
  Sinal stop;
  std::thread loop([&] { mon.run(stop, std::make_unique<FakeReader>(m)); });
  bool published = testing::waitFor([&] { return !mon.get().CPUName.empty(); });
  stop.fechar();
  loop.join(); // ends without waiting for the next tick

  ASSERT_TRUE(published);
  SysInfo last = mon.get();
  EXPECT_EQ(last.CPUName, "Processador Teste");
  EXPECT_DOUBLE_EQ(last.CPUPct, 100);
  EXPECT_DOUBLE_EQ(last.RAMPct, 100);
  EXPECT_FALSE(last.GPUOk);
}

// The real reader of this OS gives plausible figures (under Wine: its system times and memory
// status).
TEST(SysMon, RealReaderGivesPlausibleFigures) {
  SysSampler sampler(newSysReader());
  SysInfo info = sampler.sample();
  EXPECT_GT(info.RAMTotal, 0);
  EXPECT_GT(info.RAMUsed, 0);
  EXPECT_LE(info.RAMUsed, info.RAMTotal);
  EXPECT_GT(info.RAMPct, 0);
  EXPECT_LE(info.RAMPct, 100);
  EXPECT_GE(info.CPUPct, 0);
  EXPECT_LE(info.CPUPct, 100);
  if (!info.GPUOk) {
    EXPECT_DOUBLE_EQ(info.GPUPct, 0);
  }
  EXPECT_LE(info.GPUPct, 100);
}

} // namespace
} // namespace rivanto
