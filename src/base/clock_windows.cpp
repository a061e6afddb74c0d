/*
 * Supplies a wall clock and splits a time into local calendar fields plus the local offset from
 * UTC.
 */
#include "base/clock.h"

namespace rivanto {

Clock systemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

LocalTime localTime(std::time_t when) {
  LocalTime local;
  localtime_s(&local.fields, &when);
  std::tm copy = local.fields;
  // _mkgmtime reads the local fields as if they were UTC, so the difference is the offset: local
  // 13:00 for 12:00 UTC gives 3600.
  local.offsetSeconds = static_cast<long>(_mkgmtime(&copy) - when);
  return local;
}

} // namespace rivanto
