/*
 * Turns the Linux pseudo-files into the portable readings: text parsers for /proc/stat,
 * /proc/meminfo and /proc/cpuinfo, a sum of the DRM busy percentages, and a reader that feeds
 * those parsers file contents. The parsers take text rather than paths, so LinuxSysReader only
 * opens files and hands their contents over. A missing file or an unreadable field gives nullopt,
 * or an empty name.
 */
#include "sysmon/proc_files.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/text.h"

namespace rivanto {
namespace {

// Accepts only a whole string of decimal digits: "12" gives 12, but "12 ", "-1", "" or a value
// beyond 64 bits give nothing.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  // The whole stream is copied, not a reported size, so pseudo-files that claim a size of zero
  // still read fully.
  out << in.rdbuf();
  return out.str();
}

} // namespace

// Only the aggregate line counts: per-core lines start with "cpu0", "cpu1" and so on, and fail the
// exact comparison. For "cpu 100 0 50 800 50 0 0 0" the total is 1000 and idle is 850.
std::optional<CpuTimes> parseProcStat(std::string_view text) {
  for (const std::string& line : splitLines(text)) {
    std::vector<std::string> fields = splitFields(line);
    if (fields.empty() || fields[0] != "cpu") continue;
    // user nice system idle iowait irq softirq steal; guest time is already inside user.
    if (fields.size() < 5) return std::nullopt;
    CpuTimes t;
    // At most fields 1 to 8 are summed; anything after steal is ignored, and a line with just four
    // values gives no iowait.
    for (std::size_t i = 1; i < fields.size() && i <= 8; ++i) {
      std::optional<std::uint64_t> v = number(fields[i]);
      if (!v) return std::nullopt;
      t.total += *v;
      // Field 4 is idle and field 5 is iowait; both count as time not spent busy.
      if (i == 4 || i == 5) t.idle += *v;
    }
    return t;
  }
  return std::nullopt;
}

// Only lines of exactly three fields ending in "kB" are used, and both keys must be found; a later
// duplicate replaces an earlier one. "MemTotal: 16384 kB" gives 16777216 bytes.
std::optional<MemStatus> parseMeminfo(std::string_view text) {
  std::optional<std::uint64_t> total, available;
  for (const std::string& line : splitLines(text)) {
    std::vector<std::string> fields = splitFields(line);
    if (fields.size() != 3 || fields[2] != "kB") continue;
    if (fields[0] == "MemTotal:") total = number(fields[1]);
    if (fields[0] == "MemAvailable:") available = number(fields[1]);
  }
  if (!total || !available) return std::nullopt;
  return MemStatus{*total * 1024, *available * 1024};
}

// The first line whose key before the colon, trimmed, is exactly "model name" gives the name; its
// value is trimmed too.
std::string parseCpuinfoName(std::string_view text) {
  for (const std::string& line : splitLines(text)) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (trimSpace(std::string_view(line).substr(0, colon)) != "model name") continue;
    return std::string(trimSpace(std::string_view(line).substr(colon + 1)));
  }
  return {};
}

// Sums the busy percentage of each cardN device that publishes a readable number. An unreadable
// directory ends the loop at once and gives nothing. Two cards at 70 and 50 give 100 after the
// cap.
std::optional<double> readGpuBusy(const std::filesystem::path& drm) {
  std::error_code ec;
  std::filesystem::directory_iterator it(drm, ec), end;
  std::optional<double> sum;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // cardN only: the connector entries (card0-DP-1) point at the same device.
    if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
    std::optional<std::string> text = readText(it->path() / "device" / "gpu_busy_percent");
    if (!text) continue;
    std::optional<std::uint64_t> busy = number(trimSpace(*text));
    if (!busy) continue;
    // The sum starts empty, so "no card publishes a value" stays apart from "0% busy".
    sum = sum.value_or(0) + static_cast<double>(*busy);
  }
  if (sum && *sum > 100) sum = 100;
  return sum;
}

namespace {

class LinuxSysReader : public SysReader {
public:
  std::string cpuName() override {
    // A missing /proc/cpuinfo becomes empty text, and so an empty name.
    return parseCpuinfoName(readText("/proc/cpuinfo").value_or(""));
  }
  // No name source without a hardware database; the load alone is still shown.
  std::string gpuName() override { return {}; }
  std::optional<CpuTimes> cpuTimes() override {
    std::optional<std::string> text = readText("/proc/stat");
    return text ? parseProcStat(*text) : std::nullopt;
  }
  std::optional<MemStatus> memory() override {
    std::optional<std::string> text = readText("/proc/meminfo");
    return text ? parseMeminfo(*text) : std::nullopt;
  }
  std::optional<double> gpuLoad() override { return readGpuBusy("/sys/class/drm"); }
};

} // namespace

std::unique_ptr<SysReader> newSysReader() {
  return std::make_unique<LinuxSysReader>();
}

} // namespace rivanto
