// One snapshot of the machine's CPU, GPU and memory load.
#pragma once

#include <string>

#include "base/json.h"

namespace rivanto {

struct SysInfo {
  std::string CPUName;
  double CPUPct = 0;
  std::string GPUName;
  double GPUPct = 0;
  bool GPUOk = false;
  double RAMUsed = 0;  // GiB
  double RAMTotal = 0; // GiB
  double RAMPct = 0;
};

inline Json toJson(const SysInfo& s) {
  Json j = Json::object();
  j["cpuName"] = s.CPUName;
  j["cpuPct"] = jsonNumber(s.CPUPct);
  j["gpuName"] = s.GPUName;
  j["gpuPct"] = jsonNumber(s.GPUPct);
  j["gpuOk"] = s.GPUOk;
  j["ramUsedGB"] = jsonNumber(s.RAMUsed);
  j["ramTotalGB"] = jsonNumber(s.RAMTotal);
  j["ramPct"] = jsonNumber(s.RAMPct);
  return j;
}

} // namespace rivanto
