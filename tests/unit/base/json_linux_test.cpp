/*
 * Checks that rfc3339 writes the offset of the local zone set through TZ, and that parseRfc3339
 * reads each text back to the same instant.
 */
#include "base/json.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace rivanto {
namespace {

TEST(Json, Rfc3339WritesTheLocalOffset) {
  using namespace std::chrono;
  auto base = system_clock::time_point(seconds(1700000000)); // 2023-11-14T22:13:20Z
  struct Case {
    const char* zone;
    long long extraNanos;
    const char* text;
  };
  // POSIX zone strings invert the sign: "<-03>3" is three hours west of UTC, and "<+0530>-5:30" is
  // five and a half hours east.
  const Case cases[] = {
      {"UTC", 0, "2023-11-14T22:13:20Z"},
      {"UTC", 500'000'000, "2023-11-14T22:13:20.5Z"},
      {"UTC", 123'456'789, "2023-11-14T22:13:20.123456789Z"},
      {"<-03>3", 0, "2023-11-14T19:13:20-03:00"},
      {"<+0530>-5:30", 1'000, "2023-11-15T03:43:20.000001+05:30"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    auto when = base + duration_cast<system_clock::duration>(nanoseconds(c.extraNanos));
    EXPECT_EQ(rfc3339(when), c.text);
    EXPECT_EQ(parseRfc3339(c.text), when);
  }
  // Restores the process zone so later tests use the default.
  unsetenv("TZ");
  tzset();
}

} // namespace
} // namespace rivanto
