// Wall-clock helpers and the injectable clock used wherever a test must control time.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>

namespace rivanto {

using Clock = std::function<std::chrono::system_clock::time_point()>;
Clock systemClock();

struct LocalTime {
  std::tm fields{};
  long offsetSeconds = 0; // local time minus UTC
};

LocalTime localTime(std::time_t when);

} // namespace rivanto
