/*
 * Reads the same figures through Windows APIs: GetSystemTimes for CPU, GlobalMemoryStatusEx for
 * memory, the registry for names, and a PDH query on the 3D engine utilization counters for GPU
 * load. The query is opened once in the constructor and collected on each gpuLoad call, so each
 * figure is a rate over the time since the previous collection. If opening the query or adding the
 * counter fails, gpuLoad gives nothing for the whole life of the reader.
 */
#include <windows.h>

#include <pdh.h>
#include <pdhmsg.h>

#include <vector>

#include "base/text.h"
#include "base/windows_registry.h"
#include "sysmon/sysmon.h"

namespace rivanto {
namespace {

// A FILETIME is one 64-bit count of 100-nanosecond intervals, split into two 32-bit halves; this
// joins them again.
std::uint64_t ticks(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// A text value under HKLM; empty when the key or value cannot be read or holds no text.
std::string machineText(const std::string& key, const std::string& value) {
  auto read = lerRegistro(HKEY_LOCAL_MACHINE, key, value);
  // A value of any type other than text counts the same as a missing one.
  const std::string* text = read ? std::get_if<std::string>(&read->valor) : nullptr;
  return text ? *text : std::string();
}

class WindowsSysReader : public SysReader {
public:
  WindowsSysReader() {
    // On failure query_ stays null, so the destructor has nothing to close.
    if (PdhOpenQueryW(nullptr, 0, &query_) != ERROR_SUCCESS) {
      query_ = nullptr;
      return;
    }
    // The language-independent path, every 3D engine instance of every adapter.
    if (PdhAddEnglishCounterW(query_, L"\\GPU Engine(*engtype_3D)\\Utilization Percentage", 0,
                              &counter_) != ERROR_SUCCESS) {
      // query_ stays open here and is closed by the destructor; the null counter_ alone makes
      // gpuLoad give nothing.
      counter_ = nullptr;
      return;
    }
    PdhCollectQueryData(query_); // the starting point of the first rate
  }
  ~WindowsSysReader() override {
    // Closing the query also releases the counter added to it.
    if (query_) PdhCloseQuery(query_);
  }
  // A copy would close the same query twice.
  WindowsSysReader(const WindowsSysReader&) = delete;
  WindowsSysReader& operator=(const WindowsSysReader&) = delete;

  std::string cpuName() override {
    return std::string(trimSpace(
        machineText("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString")));
  }

  std::string gpuName() override {
    // Only subkeys 0000 to 0003 are read; a missing one contributes an empty description.
    const std::string display =
        "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}\\";
    std::vector<std::string> descriptions;
    for (const char* sub : {"0000", "0001", "0002", "0003"})
      descriptions.push_back(machineText(display + sub, "DriverDesc"));
    return pickGpuName(descriptions);
  }

  std::optional<CpuTimes> cpuTimes() override {
    FILETIME idle, kernel, user;
    if (!GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
    // Kernel time already includes the idle time.
    return CpuTimes{ticks(idle), ticks(kernel) + ticks(user)};
  }

  std::optional<MemStatus> memory() override {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless dwLength holds the structure's size.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return MemStatus{status.ullTotalPhys, status.ullAvailPhys};
  }

  std::optional<double> gpuLoad() override {
    if (!counter_) return std::nullopt;
    if (PdhCollectQueryData(query_) != ERROR_SUCCESS) return std::nullopt;
    DWORD size = 0, count = 0;
    // The first call passes no buffer and only asks how many bytes the array needs.
    PDH_STATUS first =
        PdhGetFormattedCounterArrayW(counter_, PDH_FMT_DOUBLE, &size, &count, nullptr);
    if (first == ERROR_SUCCESS) return 0.0; // no 3D engine instances
    // PDH_STATUS is signed while PDH_MORE_DATA is defined as an unsigned code, so both sides are
    // compared as DWORD.
    if (static_cast<DWORD>(first) != static_cast<DWORD>(PDH_MORE_DATA) || size == 0)
      return std::nullopt;
    // Bytes, not items: the instance names live in the same buffer after the items.
    std::vector<std::byte> buffer(size);
    auto* items = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data());
    if (PdhGetFormattedCounterArrayW(counter_, PDH_FMT_DOUBLE, &size, &count, items) !=
        ERROR_SUCCESS)
      return std::nullopt;
    std::vector<GpuInstance> instances;
    for (DWORD i = 0; i < count; ++i) {
      DWORD status = items[i].FmtValue.CStatus;
      // Instances with any other status are kept but marked invalid, so gpuPercent leaves their
      // values out.
      instances.push_back({status == PDH_CSTATUS_VALID_DATA || status == PDH_CSTATUS_NEW_DATA,
                           items[i].FmtValue.doubleValue});
    }
    return gpuPercent(instances);
  }

private:
  PDH_HQUERY query_ = nullptr;
  PDH_HCOUNTER counter_ = nullptr;
};

} // namespace

std::unique_ptr<SysReader> newSysReader() {
  return std::make_unique<WindowsSysReader>();
}

} // namespace rivanto
