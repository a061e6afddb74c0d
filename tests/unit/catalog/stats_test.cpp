/*
 * Tests `Probe`, which keeps the newest 60 samples and sums them up as last, average, jitter, loss
 * and spikes. It also keeps minute buckets: thirty closed plus the open one. Also covered are
 * `reset` and `retarget`, the JSON forms and the streaming writers, which must match the tree
 * encoding. Last comes the background loop, run through `RunningProbe` with a test pinger and
 * clock.
 */
#include "catalog/stats.h"
#include "support/running_probe.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

namespace rivanto {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A fixed start time, so sample times and bucket edges can be compared exactly.
const system_clock::time_point t0 = system_clock::from_time_t(1700000000);

constexpr double lost = -1; // marks a lost sample in the tables below

// The first sample is stamped t0 and each next one a `step` later.
void feed(Probe& probe, const std::vector<double>& values, system_clock::duration step = 1s) {
  auto at = t0;
  for (double v : values) {
    probe.add(at, v == lost, v == lost ? 0 : v);
    at += step;
  }
}

TEST(Probe, EmptyProbeReportsZerosAndNullHistory) {
  Probe probe;
  Stats st = probe.stats();
  EXPECT_EQ(encodeJson(statsToJson(st)),
            R"({"last":0,"avg":0,"jitter":0,"lossPct":0,"spikes":0,"count":0,"history":null})");
  EXPECT_EQ(samplesToJson(probe.minuteHistory()), nullptr);
}

TEST(Probe, SummarisesTheSamples) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double last, avg, jitter, lossPct;
    int spikes, count;
  };
  // For the spike case: average is 122 / 3 ≈ 40.67, so 80 exceeds 40.67 + 30. Jitter is the mean
  // gap between answered neighbours: (2 + 58) / 2 = 30.
  const Case cases[] = {
      {"spike", {20, 22, 80}, 80, 122.0 / 3, 30, 0, 1, 3},
      {"four of ten lost, newest lost",
       {10, lost, 20, 30, lost, 40, lost, 50, 60, lost},
       0,
       35,
       10,
       40,
       0,
       10},
      {"jitter skips lost samples", {10, lost, 30}, 30, 20, 20, 100.0 / 3, 0, 3},
      {"single answer", {7}, 7, 7, 0, 0, 0, 1},
      {"all lost", {lost, lost}, 0, 0, 0, 100, 0, 2},
      {"exactly avg plus 30 is no spike", {0, 60}, 60, 30, 60, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    feed(probe, c.values);
    Stats st = probe.stats();
    EXPECT_DOUBLE_EQ(st.Last, c.last);
    EXPECT_DOUBLE_EQ(st.Avg, c.avg);
    EXPECT_DOUBLE_EQ(st.Jitter, c.jitter);
    EXPECT_DOUBLE_EQ(st.LossPct, c.lossPct);
    EXPECT_EQ(st.Spikes, c.spikes);
    EXPECT_EQ(st.Count, c.count);
    ASSERT_EQ(st.History.size(), c.values.size());
    EXPECT_EQ(st.History.back().Lost, c.values.back() == lost);
  }
}

// 70 samples 100 ms apart: the oldest ten go, leaving 11 to 70. The first kept sample sits ten
// steps, or 1 s, after t0.
TEST(Probe, KeepsOnlyTheNewestSixtySamples) {
  Probe probe;
  std::vector<double> values;
  for (int i = 1; i <= 70; ++i)
    values.push_back(i);
  feed(probe, values, 100ms);
  Stats st = probe.stats();
  EXPECT_EQ(st.Count, 60);
  EXPECT_EQ(st.History.front().Ms, 11);
  EXPECT_EQ(st.History.front().At, t0 + 1s);
  EXPECT_EQ(st.Last, 70);
}

// A bucket opens at its first sample, and a sample 60 s or more later opens the next one. 121 s is
// past 60 + 60, so it opens a third bucket.
TEST(Probe, MinuteBucketsStartAtTheirFirstSampleAndCloseAMinuteLater) {
  Probe probe;
  probe.add(t0, false, 10);
  probe.add(t0 + 30s, true, 0);
  probe.add(t0 + 59s, false, 20);
  ASSERT_EQ(probe.minuteHistory().size(), 1u); // still open
  probe.add(t0 + 60s, true, 0);                // a minute after the first: opens the next one
  probe.add(t0 + 100s, true, 0);
  probe.add(t0 + 121s, false, 5);

  auto history = probe.minuteHistory();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].At, t0);
  // The mean covers only answered samples: (10 + 20) / 2, and the lost one at 30 s is left out.
  EXPECT_DOUBLE_EQ(history[0].Ms, 15); // mean of the answered ones
  EXPECT_FALSE(history[0].Lost);
  EXPECT_EQ(history[1].At, t0 + 60s);
  EXPECT_EQ(history[1].Ms, 0); // every sample lost
  EXPECT_TRUE(history[1].Lost);
  EXPECT_EQ(history[2].At, t0 + 121s); // the open bucket
  EXPECT_EQ(history[2].Ms, 5);
  // Building the open bucket for the history does not close it.
  probe.add(t0 + 130s, false, 15);
  // The open bucket now holds 5 and 15, so its mean is 10.
  EXPECT_EQ(probe.minuteHistory().back().Ms, 10);
}

// One sample a minute closes the bucket before it, giving 39 closed buckets and the open 39. Only
// the newest 30 closed ones (9 to 38) are kept, plus the open one.
TEST(Probe, KeepsThirtyClosedBucketsPlusTheOpenOne) {
  Probe probe;
  for (int minute = 0; minute < 40; ++minute)
    probe.add(t0 + minutes(minute), false, minute);
  auto history = probe.minuteHistory();
  ASSERT_EQ(history.size(), 31u);
  EXPECT_EQ(history.front().Ms, 9);
  EXPECT_EQ(history.back().Ms, 39);
}

// `retarget` clears everything and returns true only for a new target. `reset` clears even for the
// same target, and `targetStats` returns target and stats together.
TEST(Probe, ResetForgetsEverythingAndRetargetOnlyWhenChanged) {
  Probe probe;
  probe.reset("5.188.123.65");
  feed(probe, {10, 20, 30});
  EXPECT_FALSE(probe.retarget("5.188.123.65"));
  EXPECT_EQ(probe.stats().Count, 3);

  EXPECT_TRUE(probe.retarget("155.133.227.35"));
  EXPECT_EQ(probe.target(), "155.133.227.35");
  EXPECT_EQ(probe.stats().Count, 0);
  EXPECT_TRUE(probe.minuteHistory().empty());

  feed(probe, {10});
  probe.reset("155.133.227.35"); // the same target: still starts over
  auto [target, stats] = probe.targetStats();
  EXPECT_EQ(target, "155.133.227.35");
  EXPECT_EQ(stats.Count, 0);
}

TEST(Probe, SerialisesSamplesWithTheirKeys) {
  sample s{t0 + 250ms, 12, false};
  Json j = sampleToJson(s);
  // The time is written in RFC 3339, and a whole ms value as a plain integer.
  EXPECT_EQ(j["at"], rfc3339(t0 + 250ms));
  EXPECT_EQ(encodeJson(j["ms"]), "12");
  EXPECT_EQ(j["lost"], false);
  Stats st;
  st.Avg = 40.5;
  st.History = {s};
  Json stats = statsToJson(st);
  EXPECT_EQ(encodeJson(stats["avg"]), "40.5");
  ASSERT_TRUE(stats["history"].is_array());
  EXPECT_EQ(stats["history"][0], j);
}

// The pre-built texts must match the tree encoding even for awkward values: nanosecond times, a
// time just before t0 and the sum 0.1 + 0.2. The loop adds a loss every seventh sample and varies
// ms with `i % 11 * 0.7`.
TEST(Probe, TextsFormattedWhenRecordedMatchTheTreeEncoding) {
  EXPECT_EQ(sampleText({t0 + 123456789ns, 0.1 + 0.2, false}),
            encodeJson(sampleToJson({t0 + 123456789ns, 0.1 + 0.2, false})));
  EXPECT_EQ(sampleText({t0 - 1ns, 0, true}), encodeJson(sampleToJson({t0 - 1ns, 0, true})));

  struct Case {
    const char* name;
    int count;         // samples, one every `step`
    milliseconds step; // 90 s steps close a bucket with every sample
    double firstMs;
  };
  const Case cases[] = {
      {"empty", 0, 1000ms, 0},
      {"one open bucket", 3, 1000ms, 12.5},
      {"more than sixty samples, some buckets closed", 200, 1000ms, 7.25},
      {"more than thirty closed buckets", 40, 90000ms, 3},
      {"sub-second times", 70, 333ms, 1.0 / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    for (int i = 0; i < c.count; ++i)
      probe.add(t0 + i * c.step, i % 7 == 3, c.firstMs + i % 11 * 0.7);
    JsonWriter stats, minutes;
    probe.writeStats(stats);
    probe.writeMinutes(minutes);
    EXPECT_EQ(stats.text(), encodeJson(statsToJson(probe.stats())));
    EXPECT_EQ(minutes.text(), encodeJson(samplesToJson(probe.minuteHistory())));
  }
}

// Waits for a condition with a deadline instead of sleeping a fixed time.
template <class F>
bool eventually(F condition, milliseconds limit = 10s) {
  auto deadline = steady_clock::now() + limit;
  while (steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last check after the deadline, so a condition that became true while sleeping still
  // counts.
  return condition();
}

TEST(Probe, LoopPingsTheTargetAndRecordsAnswersAndLosses) {
  struct Call {
    std::string target;
    milliseconds timeout;
  };
  std::mutex callsMu;
  std::vector<Call> calls;
  std::atomic<int> n{0};
  // The first call answers 12345 µs and every later one is lost. Calls are recorded under a lock
  // because the probe loop pings from its own thread.
  Pinger fake = [&](const std::string& target, milliseconds timeout) -> Result<microseconds> {
    {
      std::lock_guard lock(callsMu);
      calls.push_back({target, timeout});
    }
    if (n++ == 0) return microseconds(12345);
    return falha("sem resposta");
  };
  // The clock is fixed at t0 + 5 s, so every recorded sample carries that time.
  Probe probe(fake, [] { return t0 + 5s; });

  testing::RunningProbe loop(probe);
  probe.reset("127.0.0.1"); // idle until now: an empty target is never pinged
  ASSERT_TRUE(eventually([&] { return probe.stats().Count >= 2; }));
  loop.stop(); // ends at its next wake-up

  Stats st = probe.stats();
  EXPECT_EQ(st.History[0].At, t0 + 5s);
  EXPECT_DOUBLE_EQ(st.History[0].Ms, 12.345); // whole microseconds / 1000
  EXPECT_FALSE(st.History[0].Lost);
  EXPECT_TRUE(st.History[1].Lost);
  EXPECT_EQ(st.History[1].Ms, 0);
  std::lock_guard lock(callsMu);
  for (const Call& c : calls) {
    EXPECT_EQ(c.target, "127.0.0.1");
    // Every echo goes to the probe's target with a 1500 ms timeout.
    EXPECT_EQ(c.timeout, 1500ms);
  }
}

// The first echo blocks until the test releases it, and the probe is reset while the echo is still
// in flight. Its 10 ms answer must be dropped, so the first recorded sample is the later lost one.
TEST(Probe, AnEchoInFlightAcrossAResetIsNotCounted) {
  std::mutex m;
  std::condition_variable cv;
  bool inFlight = false, released = false;
  std::atomic<int> n{0};
  Pinger fake = [&](const std::string&, milliseconds) -> Result<microseconds> {
    if (n++ > 0) return falha("sem resposta");
    std::unique_lock lock(m);
    inFlight = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
    return microseconds(10000); // measured before the reset: must not count after it
  };
  Probe probe(fake);
  probe.reset("5.188.123.65");
  testing::RunningProbe loop(probe);
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return inFlight; }));
  }
  probe.reset("5.188.123.65"); // same target, as when a connection starts
  {
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  // Waits for a sample recorded after the reset; it can only come from the second, lost echo.
  ASSERT_TRUE(eventually([&] { return probe.stats().Count >= 1; }));
  loop.stop();
  EXPECT_TRUE(probe.stats().History.front().Lost);
}

} // namespace
} // namespace rivanto
