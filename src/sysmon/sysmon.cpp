#include "sysmon/sysmon.h"

#include <algorithm>
#include <chrono>

namespace rivanto {

double cpuPercent(CpuTimes previous, CpuTimes current) {
  if (previous.total == 0 || current.total <= previous.total) return 0;
  double total = static_cast<double>(current.total - previous.total);
  // Signed, since a counter that went backwards must not wrap into a huge idle share.
  double idle = static_cast<double>(current.idle) - static_cast<double>(previous.idle);
  return std::clamp(100 * (total - idle) / total, 0.0, 100.0);
}

void setMemory(SysInfo& info, MemStatus mem) {
  if (mem.total == 0) return;
  constexpr double gib = 1024.0 * 1024.0 * 1024.0;
  // Available above the total would be a torn reading; it counts as nothing in use.
  std::uint64_t used = mem.available < mem.total ? mem.total - mem.available : 0;
  info.RAMTotal = static_cast<double>(mem.total) / gib;
  info.RAMUsed = static_cast<double>(used) / gib;
  info.RAMPct = static_cast<double>(used) * 100 / static_cast<double>(mem.total);
}

double gpuPercent(const std::vector<GpuInstance>& instances) {
  double sum = 0;
  for (const GpuInstance& g : instances)
    if (g.valid) sum += g.percent;
  return std::min(sum, 100.0);
}

std::string pickGpuName(const std::vector<std::string>& descriptions) {
  for (const std::string& d : descriptions)
    if (!d.empty() && d.find("Microsoft Basic") == std::string::npos &&
        d.find("Remote") == std::string::npos)
      return d;
  return {};
}

SysSampler::SysSampler(std::unique_ptr<SysReader> reader) : reader_(std::move(reader)) {
  cpuName_ = reader_->cpuName();
  gpuName_ = reader_->gpuName();
  cpu(); // the first real sample measures from here
}

double SysSampler::cpu() {
  std::optional<CpuTimes> now = reader_->cpuTimes();
  if (!now) return 0;
  double pct = cpuPercent(last_, *now);
  last_ = *now;
  return pct;
}

SysInfo SysSampler::sample() {
  SysInfo info;
  info.CPUName = cpuName_;
  info.GPUName = gpuName_;
  info.CPUPct = cpu();
  if (std::optional<double> gpu = reader_->gpuLoad()) {
    info.GPUOk = true;
    info.GPUPct = *gpu;
  }
  if (std::optional<MemStatus> mem = reader_->memory()) setMemory(info, *mem);
  return info;
}

void SysMon::run(const Sinal& stop, std::unique_ptr<SysReader> reader) {
  constexpr auto period = std::chrono::seconds(2);
  SysSampler sampler(std::move(reader));
  auto next = std::chrono::steady_clock::now();
  do {
    SysInfo info = sampler.sample();
    {
      std::lock_guard lock(mu_);
      info_ = std::move(info);
    }
    // A fixed beat: a slow sample shortens the wait instead of drifting the ticks.
    next += period;
    auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
  } while (!stop.esperarPor(next - std::chrono::steady_clock::now()));
}

SysInfo SysMon::get() const {
  std::lock_guard lock(mu_);
  return info_;
}

} // namespace rivanto
