// Linux's view of the machine: the texts of /proc/stat, /proc/meminfo and /proc/cpuinfo, and the
// GPU load that some graphics drivers publish under /sys/class/drm.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sysmon/sysmon.h"

namespace rivanto {

// The machine-wide "cpu" line of /proc/stat; idle counts the time waiting for I/O too.
std::optional<CpuTimes> parseProcStat(std::string_view text);
// MemTotal and MemAvailable of /proc/meminfo, in bytes.
std::optional<MemStatus> parseMeminfo(std::string_view text);
// The first "model name" of /proc/cpuinfo, trimmed; empty when there is none.
std::string parseCpuinfoName(std::string_view text);
// The busy percentages of the cards under `drm` (/sys/class/drm) added up and capped at 100;
// nothing when no card publishes one.
std::optional<double> readGpuBusy(const std::filesystem::path& drm);

} // namespace rivanto
