// The system monitor: samples CPU, GPU and memory load every 2 seconds and keeps the latest
// snapshot for the state document and the PC pages. The arithmetic is portable; what the machine
// reports comes from one reader per OS.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/sinal.h"
#include "sysmon/sysinfo.h"

namespace rivanto {

// Cumulative CPU times in whatever unit the OS counts them; only their ratios matter.
struct CpuTimes {
  std::uint64_t idle = 0;
  std::uint64_t total = 0; // busy plus idle
};

// Physical memory in bytes.
struct MemStatus {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};

// One instance of the 3D engine counter: its value counts only when the counter says it is valid.
struct GpuInstance {
  bool valid = false;
  double percent = 0;
};

// CPU load between two readings: 0 without an earlier reading or when no time passed.
double cpuPercent(CpuTimes previous, CpuTimes current);
// The memory members of a snapshot; a reading without a total leaves them at 0.
void setMemory(SysInfo& info, MemStatus mem);
// The load of every 3D engine together, capped at 100.
double gpuPercent(const std::vector<GpuInstance>& instances);
// The first display adapter description that names a real card (not the basic or the remote
// display driver); empty when none does.
std::string pickGpuName(const std::vector<std::string>& descriptions);

// What the OS tells about its processors, memory and graphics card.
class SysReader {
public:
  virtual ~SysReader() = default;
  virtual std::string cpuName() = 0;
  virtual std::string gpuName() = 0;
  virtual std::optional<CpuTimes> cpuTimes() = 0;
  virtual std::optional<MemStatus> memory() = 0;
  // The GPU load, or nothing when this machine does not publish one.
  virtual std::optional<double> gpuLoad() = 0;
};

// The reader of this OS.
std::unique_ptr<SysReader> newSysReader();

// One run's sampling state: the names are read once, the CPU figure is the load since the
// previous reading.
class SysSampler {
public:
  explicit SysSampler(std::unique_ptr<SysReader> reader);
  double cpu();
  SysInfo sample();

private:
  std::unique_ptr<SysReader> reader_;
  std::string cpuName_, gpuName_;
  CpuTimes last_;
};

class SysMon {
public:
  // Samples at once and then every 2 seconds until `stop` closes; the last snapshot stays.
  void run(const Sinal& stop, std::unique_ptr<SysReader> reader);
  // A copy of the latest snapshot (all zero and empty before the first sample).
  SysInfo get() const;

private:
  mutable std::mutex mu_;
  SysInfo info_;
};

} // namespace rivanto
