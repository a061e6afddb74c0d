#include "discovery/procs.h"

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/process.h"
#include "base/text.h"
#include "support/argv_echo.h"
#include "support/wait.h"

namespace rivanto {
namespace {

TEST(Processes, SnapshotHoldsThisProcessUnderItsExecutableName) {
  Processos table = processes();
  auto self = static_cast<std::uint32_t>(ownProcessId());
  ASSERT_TRUE(table.porPid.contains(self));
  std::string exe = pathToUtf8(pathFromUtf8(ownExecutablePath()).filename());
  EXPECT_EQ(toLowerAscii(table.porPid.at(self)), toLowerAscii(exe));
  EXPECT_TRUE(table.porNome.contains(toLowerAscii(exe)));
}

TEST(Processes, AnotherProcessIsSeenAndCanBeEnded) {
  auto started = startDetached(testing::argvEchoPath(), {"wait"});
  ASSERT_TRUE(started) << started.error().mensagem;
  auto pid = static_cast<std::uint32_t>(*started);
  ASSERT_TRUE(testing::waitFor([&] { return processes().porPid.contains(pid); }));
  EXPECT_TRUE(toLowerAscii(processes().porPid.at(pid)).starts_with("argv_echo"));
  EXPECT_TRUE(terminateProcess(pid));
  EXPECT_TRUE(testing::waitFor([&] { return !processes().porPid.contains(pid); }));
}

TEST(Processes, NameComesFromTheFirstArgumentElseTheShortName) {
  using namespace std::string_literals;
  struct Case {
    std::string cmdline, comm, name;
  };
  const Case cases[] = {
      {"/usr/bin/rivanto\0--inicio\0"s, "rivanto", "rivanto"},
      {"C:\\Games\\Albion\\albion-online.exe\0"s, "wine64-preload", "albion-online.exe"},
      {"Z:/jogos/cs2.exe", "cs2.exe", "cs2.exe"},
      {"", "kworker/0:1", "kworker/0:1"},
      {"plain", "x", "plain"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(processNameFromCmdline(c.cmdline, c.comm), c.name);
}

} // namespace
} // namespace rivanto
