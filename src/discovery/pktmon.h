// PktMon, the packet monitor that comes with Windows, as the Windows capture drives it. Declared
// for the Windows build and its tests only: Linux captures without an outside tool.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace rivanto {

// Frees a PktMon left stuck by an earlier run or another tool: stops it, ends its trace
// sessions through logman, unloads it and removes its filters, then gives it a second. Runs at
// most once a minute for the whole process; later calls in that minute return at once.
void destravarPktmon(const std::string& pktmon);

// What a test replaces so that a capture costs no real time or disk: the clock behind the
// once-a-minute limit, the pauses (the capture's length and the recovery's second) and the
// free-space reading, and where the system's own tools are found. Installing them forgets when the
// last recovery ran, since that moment was read from the clock being replaced. Returns the ones
// replaced.
struct PktmonSeams {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> pause;
  std::function<std::uint64_t(const std::string&)> freeSpace;
  std::function<std::string(const std::string& program)> systemTool;
};
PktmonSeams setPktmonSeams(PktmonSeams seams);

} // namespace rivanto
