/*
 * The clock reads system_clock::now, and localTime takes its offset from localtime_r's tm_gmtoff.
 */
#include "base/clock.h"

namespace rivanto {

Clock systemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

LocalTime localTime(std::time_t when) {
  LocalTime local;
  localtime_r(&when, &local.fields);
  local.offsetSeconds = local.fields.tm_gmtoff;
  return local;
}

} // namespace rivanto
