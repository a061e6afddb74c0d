/*
 * Exercises `pingOnce` against the real loopback, and again inside a running probe. `pingOnce`
 * accepts only a literal IPv4 address, written plainly or mapped into IPv6. It reports the round
 * trip in microseconds, rounded to whole milliseconds.
 */
#include "catalog/ping.h"
#include "support/running_probe.h"

#include <thread>

#include <gtest/gtest.h>

#include "catalog/stats.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;

TEST(PingOnce, LoopbackAnswersInWholeMilliseconds) {
  for (const char* address : {"127.0.0.1", "::ffff:127.0.0.1"}) {
    SCOPED_TRACE(address);
    auto rtt = pingOnce(address, 1500ms);
    ASSERT_TRUE(rtt) << rtt.error().mensagem;
    EXPECT_GE(rtt->count(), 0);
    // A whole number of milliseconds shows up as a microsecond count divisible by 1000.
    EXPECT_EQ(rtt->count() % 1000, 0);
  }
}

TEST(PingOnce, AnythingButAnAddressIsRefused) {
  // Names, empty text, a short dotted form, plain IPv6 and a zero-padded octet are all refused
  // with the same message.
  for (const char* target : {"localhost", "", "1.2.3", "2001:db8::1", "127.0.0.01"}) {
    SCOPED_TRACE(target);
    auto rtt = pingOnce(target, 1500ms);
    ASSERT_FALSE(rtt);
    EXPECT_EQ(rtt.error().mensagem, "IP inválido");
  }
}

// The real echo inside a probe: a host name only ever loses, the loopback answers.
TEST(PingOnce, ProbeRecordsLossesForAHostNameAndAnswersForLoopback) {
  for (const char* target : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(target);
    Probe probe;
    probe.reset(target);
    testing::RunningProbe loop(probe);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls until two samples exist or 10 s pass, instead of sleeping a fixed time.
    while (probe.stats().Count < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    loop.stop();
    Stats st = probe.stats();
    ASSERT_GE(st.Count, 2);
    // `pingOnce` refuses the name, so every echo to "localhost" is lost (100%), while the loopback
    // address loses none.
    EXPECT_EQ(st.LossPct, target == std::string("localhost") ? 100 : 0);
  }
}

} // namespace
} // namespace rivanto
