// The tunnel through the wg-quick and wg stand-ins of tests/fakes/bin, which create and remove a
// real "zuvel" interface in the test's own network namespace and record how they were called.
#include "tunnel/tunnel.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/process.h"
#include "base/text.h"
#include "support/data_dir.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

std::string fakesBin() {
  return RIVANTO_FAKES_BIN;
}

void setVar(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

const char* const fakeVars[] = {"ZUVEL_FAKE_WG_FAIL", "ZUVEL_FAKE_LINK_DOWN", "ZUVEL_FAKE_RX",
                                "ZUVEL_FAKE_TX"};

// Only the endpoint differs between the configurations built here, so log_ + ".conf" shows which
// one the tool last received.
std::string confText(const std::string& endpoint) {
  ClientConf conf{"cHJpdmF0ZQ==", "10.8.0.2/32", "cGVlcg=", "", endpoint};
  return conf.render({"155.133.227.0/24"});
}

class TunnelLinux : public ::testing::Test {
protected:
  void SetUp() override {
    // The stand-ins create network interfaces: only ever in a namespace of the test's own.
    if (getEnv("RIVANTO_OFFLINE") != "1")
      GTEST_SKIP() << "cria interfaces de rede; rode dentro de tools/offline";
    // This is set only after the skip check, so a skipped test's TearDown leaves PATH and the
    // pause hook alone.
    active_ = true;
    savedPath_ = getEnv("PATH");
    setVar("PATH", fakesBin() + ":" + savedPath_);
    log_ = joinPath(logDir_.path(), "fake.log");
    setVar("ZUVEL_FAKE_LOG", log_);
    for (const char* name : fakeVars)
      unsetenv(name);
    // The replaced pause records each interval under pausesMu_, because tunnelUp may run on
    // several threads at once. onPause_ runs after the lock is released, so its ip calls never
    // hold the mutex. setTunnelPause returns the previous hook, which TearDown puts back.
    savedPause_ = setTunnelPause([this](std::chrono::milliseconds interval) {
      std::size_t count;
      {
        std::lock_guard lock(pausesMu_);
        pauses_.push_back(interval);
        count = pauses_.size();
      }
      if (onPause_) onPause_(count);
    });
  }

  void TearDown() override {
    if (!active_) return;
    setTunnelPause(savedPause_);
    setVar("PATH", savedPath_);
    // An interface left by a failed or lingering case is deleted, so the next test starts without
    // "zuvel".
    if (tunnelExists()) ip({"link", "delete", "dev", "zuvel"});
    unsetenv("ZUVEL_FAKE_LOG");
    for (const char* name : fakeVars)
      unsetenv(name);
  }

  // ASSERT_TRUE in a void helper only ends the helper, so a failed ip call is recorded but the
  // test keeps running.
  static void ip(const std::vector<std::string>& args) {
    Execucao run = runHidden("ip", args);
    ASSERT_TRUE(run.ok()) << run.saida;
  }

  // The fakes' calls, one per line.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines = splitLines(readFile(log_).value_or(""));
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  std::size_t pauseCount() {
    std::lock_guard lock(pausesMu_);
    return pauses_.size();
  }

  std::string confPath() const { return joinPath(data_.zuvel(), "zuvel.conf"); }

  testing::DataDir data_;
  testing::TempDir logDir_;
  std::string log_;
  std::string savedPath_;
  TunnelPause savedPause_;
  std::mutex pausesMu_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::function<void(std::size_t)> onPause_; // told the number of each pause
  bool active_ = false;
};

TEST_F(TunnelLinux, UpRunsTheTunnelFromZuvelConfAndDownRemovesIt) {
  EXPECT_EQ(wireguardExe(), joinPath(fakesBin(), "wg-quick"));
  const std::string text = confText("203.0.113.7:51820");
  auto up = tunnelUp(text);
  ASSERT_TRUE(up) << up.error().mensagem;

  EXPECT_EQ(calls(), std::vector<std::string>{"up " + confPath()});
  EXPECT_EQ(readFile(log_ + ".conf"), text);
  // Only owner read and write are left on the configuration, which holds the private key.
  EXPECT_EQ(std::filesystem::status(confPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_TRUE(tunnelExists());
  EXPECT_TRUE(tunnelRunning());
  EXPECT_EQ(pauseCount(), 0u);

  Transfer counters = tunnelTransfer();
  EXPECT_EQ(counters.rx, 1234u);
  EXPECT_EQ(counters.tx, 5678u);
  // 9000000000 is above 2^32, which shows the counters are not cut to 32 bits.
  setVar("ZUVEL_FAKE_RX", "9000000000");
  setVar("ZUVEL_FAKE_TX", "7");
  counters = tunnelTransfer();
  EXPECT_EQ(counters.rx, 9000000000u);
  EXPECT_EQ(counters.tx, 7u);
  EXPECT_EQ(calls().back(), "show zuvel transfer");

  tunnelDown();
  EXPECT_EQ(calls().back(), "down " + confPath());
  EXPECT_FALSE(tunnelExists());
  EXPECT_FALSE(tunnelRunning());
  counters = tunnelTransfer(); // the tool fails for a missing tunnel
  EXPECT_EQ(counters.rx, 0u);
  EXPECT_EQ(counters.tx, 0u);
  EXPECT_EQ(readFile(confPath()), text); // the file handed to the tool is kept
}

TEST_F(TunnelLinux, ABringUpReplacesTheTunnelThatRuns) {
  ASSERT_TRUE(tunnelUp(confText("203.0.113.7:51820")));
  const std::string second = confText("198.51.100.9:51820");
  auto up = tunnelUp(second);
  ASSERT_TRUE(up) << up.error().mensagem;
  // A bring-up over a running tunnel takes the old one down first, so the log reads up, down, up.
  EXPECT_EQ(calls(), (std::vector<std::string>{"up " + confPath(), "down " + confPath(),
                                               "up " + confPath()}));
  EXPECT_EQ(readFile(log_ + ".conf"), second);
  EXPECT_TRUE(tunnelRunning());
}

TEST_F(TunnelLinux, AFailedBringUpReportsTheToolsOwnOutput) {
  setVar("ZUVEL_FAKE_WG_FAIL", "1");
  auto up = tunnelUp(confText("203.0.113.7:51820"));
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().mensagem, "falha ao ligar o túnel: "
                                 "[#] ip link add zuvel type wireguard\n"
                                 "RTNETLINK answers: Operation not supported\n"
                                 "Unable to access interface: Protocol not supported\n");
  EXPECT_FALSE(tunnelRunning());
}

TEST_F(TunnelLinux, WithoutWireGuardNothingRuns) {
  ip({"tuntap", "add", "dev", "zuvel", "mode", "tun"}); // a tunnel left behind
  testing::TempDir emptyBin;
  setVar("PATH", emptyBin.path());
  EXPECT_EQ(wireguardExe(), "");

  auto up = tunnelUp(confText("203.0.113.7:51820"));
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().mensagem, "WireGuard não está instalado");
  EXPECT_FALSE(fileExists(confPath()));

  tunnelDown();
  EXPECT_TRUE(tunnelExists());
  Transfer counters = tunnelTransfer();
  EXPECT_EQ(counters.rx + counters.tx, 0u);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(pauseCount(), 0u);
}

TEST_F(TunnelLinux, DownWithoutATunnelRunsNothing) {
  tunnelDown();
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(pauseCount(), 0u);
}

TEST_F(TunnelLinux, TheBringUpWaitsTwentyPollsForTheTunnelToRun) {
  struct Case {
    std::size_t upAtPause; // 0: the interface stays down
    bool succeeds;
    std::size_t pauses;
  };
  // Up during the second pause: running at the third look. Up during the 19th: the 20th and
  // last look sees it.
  const Case cases[] = {{2, true, 2}, {19, true, 19}, {0, false, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upAtPause);
    // Each case starts with no tunnel, so the previous case's interface, which may still be down,
    // is not reused.
    tunnelDown();
    {
      std::lock_guard lock(pausesMu_);
      pauses_.clear();
    }
    setVar("ZUVEL_FAKE_LINK_DOWN", "1");
    onPause_ = [&](std::size_t count) {
      if (count == c.upAtPause) ip({"link", "set", "zuvel", "up"});
    };
    auto up = tunnelUp(confText("203.0.113.7:51820"));
    // The callback captures the loop variable `c` by reference, so it is cleared before that case
    // ends.
    onPause_ = nullptr;
    EXPECT_EQ(up.has_value(), c.succeeds);
    if (!c.succeeds) {
      EXPECT_EQ(up.error().mensagem, "o túnel não subiu a tempo");
      // What was installed stays installed, present but not running.
      EXPECT_TRUE(tunnelExists());
      EXPECT_FALSE(tunnelRunning());
    }
    std::lock_guard lock(pausesMu_);
    EXPECT_EQ(pauses_.size(), c.pauses);
    // Every wait is 250 ms; with 20 looks the bring-up gives up after about five seconds.
    for (auto interval : pauses_)
      EXPECT_EQ(interval, std::chrono::milliseconds(250));
  }
}

TEST_F(TunnelLinux, TheTakeDownWaitsTwentyPollsForALingeringTunnel) {
  struct Case {
    std::size_t goneAtPause; // 0: the interface lingers
    std::size_t pauses;
  };
  const Case cases[] = {{3, 3}, {0, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goneAtPause);
    // The bring-up in this case must succeed, so the failure switch from the previous case is
    // cleared first.
    unsetenv("ZUVEL_FAKE_WG_FAIL");
    // After the {3, 3} case the tunnel is gone and is brought up again; otherwise the existing one
    // is reused.
    if (!tunnelExists()) {
      ASSERT_TRUE(tunnelUp(confText("203.0.113.7:51820")));
    }
    {
      std::lock_guard lock(pausesMu_);
      pauses_.clear();
    }
    setVar("ZUVEL_FAKE_WG_FAIL", "1"); // the removal fails and the tunnel lingers
    onPause_ = [&](std::size_t count) {
      if (count == c.goneAtPause) ip({"link", "delete", "dev", "zuvel"});
    };
    tunnelDown();
    onPause_ = nullptr;
    EXPECT_EQ(calls().back(), "down " + confPath());
    EXPECT_EQ(pauseCount(), c.pauses);
    // With goneAtPause 0, nothing ever deletes the interface, so it is still present after the 20
    // waits.
    EXPECT_EQ(tunnelExists(), c.goneAtPause == 0);
  }
}

TEST_F(TunnelLinux, BringUpsAndTakeDownsFromManyTasksRunOneAtATime) {
  std::vector<std::string> failures;
  std::mutex failuresMu;
  std::vector<std::thread> tasks;
  // Three tasks each bring the tunnel up three times and take it down after their second bring-up:
  // 9 ups in all.
  for (int t = 0; t < 3; ++t)
    tasks.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        auto up = tunnelUp(confText("203.0.113." + std::to_string(t) + ":51820"));
        if (!up) {
          std::lock_guard lock(failuresMu);
          failures.push_back(up.error().mensagem);
        }
        if (i == 1) tunnelDown();
      }
    });
  for (auto& task : tasks)
    task.join();
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty vector.
  EXPECT_TRUE(failures.empty()) << failures.front();

  // Each step saw the whole of the one before it: ups and downs alternate, never two ups or two
  // downs in a row.
  std::vector<std::string> seen = calls();
  ASSERT_FALSE(seen.empty());
  std::size_t ups = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The calls strictly alternate starting with "up", which holds only if each bring-up's own
    // down-then-up and each take-down ran whole, never interleaved.
    EXPECT_EQ(seen[i], (i % 2 == 0 ? "up " : "down ") + confPath()) << i;
    ups += seen[i].starts_with("up ");
  }
  EXPECT_EQ(ups, 9u);
  // The last logged call decides the final state: an "up" last means the tunnel runs.
  EXPECT_EQ(tunnelRunning(), seen.back().starts_with("up "));
}

} // namespace
} // namespace rivanto
