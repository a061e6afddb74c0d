#include "base/process.h"

#include <gtest/gtest.h>

#include "discovery/procs.h"
#include "support/argv_echo.h"
#include "support/process_alive.h"
#include "support/wait.h"

namespace rivanto {
namespace {

std::string argvEcho() {
  return testing::argvEchoPath();
}

// The id the fake printed as "child=PID" for the copy of itself it started; 0 when none.
unsigned long childPid(const std::string& output) {
  auto at = output.find("child=");
  return at == std::string::npos ? 0 : std::stoul(output.substr(at + 6));
}

TEST(Process, ArgumentsArriveExactlyAsGiven) {
  const std::vector<std::string> args = {"plain",         "with blank", "",
                                         "quote\"inside", "trailing\\", "both \\\"x\\\"",
                                         "dir\\sub\\",    "tab\there",  "ação"};
  Execucao run = runHidden(argvEcho(), args);
  ASSERT_TRUE(run.ok()) << run.erro->mensagem;
  std::string expected;
  for (const auto& arg : args)
    expected += "[" + arg + "]\n";
  // Windows text mode may turn LF into CRLF; compare without CRs.
  std::erase(run.saida, '\r');
  EXPECT_EQ(run.saida, expected);
}

TEST(Process, OutputAndErrorsShareOneBufferAndFailuresKeepOutput) {
  Execucao run = runHidden(argvEcho(), {"stderr", "exit=3"});
  std::erase(run.saida, '\r');
  ASSERT_TRUE(run.erro);
  EXPECT_EQ(run.codigo, 3);
  EXPECT_NE(run.saida.find("[stderr]"), std::string::npos);
  EXPECT_NE(run.saida.find("to-stderr"), std::string::npos);
  EXPECT_NE(run.saida.find("[exit=3]"), std::string::npos);

  Execucao missing = runHidden(argvEcho() + "-nao-existe", {});
  EXPECT_TRUE(missing.erro);
}

TEST(Process, AToolPastItsDeadlineIsEndedWithEverythingItStarted) {
  // The tool starts a child that waits, then waits itself; neither would end for a minute. The
  // deadline leaves room for a slow process start (Wine) before the child's id is printed.
  Execucao run = runHidden(argvEcho(), {"child", "wait"}, std::chrono::seconds(3));
  ASSERT_TRUE(run.erro);
  EXPECT_EQ(run.erro->mensagem, argvEcho() + ": não terminou em 3 s e foi encerrado");
  EXPECT_NE(run.saida.find("[child]"), std::string::npos) << run.saida; // output so far is kept
  unsigned long child = childPid(run.saida);
  ASSERT_NE(child, 0u) << run.saida;
  bool ended = testing::waitFor([&] { return !testing::processRunning(child); });
  if (!ended) (void)terminateProcess(static_cast<std::uint32_t>(child));
  EXPECT_TRUE(ended) << "the tool's child outlived the deadline";
}

TEST(Process, ABackgroundChildHoldingTheOutputDoesNotKeepTheCallerWaiting) {
  // The tool exits at once, leaving a child that holds its output open for a minute and then
  // prints "waited".
  Execucao run = runHidden(argvEcho(), {"child"});
  unsigned long child = childPid(run.saida);
  if (child != 0) (void)terminateProcess(static_cast<std::uint32_t>(child));
  ASSERT_TRUE(run.ok()) << run.erro->mensagem;
  EXPECT_EQ(run.codigo, 0);
  EXPECT_NE(child, 0u) << run.saida;
  EXPECT_EQ(run.saida.find("waited"), std::string::npos) << "the caller waited for the child";
}

TEST(Process, WindowsCommandLineQuoting) {
  struct Case {
    std::vector<std::string> argv;
    const char* line;
  };
  const Case cases[] = {
      {{"a", "b"}, "a b"},
      {{"a", ""}, "a \"\""},
      {{"a", "b c"}, "a \"b c\""},
      {{"a", "x\"y"}, "a \"x\\\"y\""},
      {{"a", "c:\\dir\\"}, "a c:\\dir\\"},
      {{"a", "c:\\my dir\\"}, "a \"c:\\my dir\\\\\""},
      {{"a", "\\\"q"}, "a \"\\\\\\\"q\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windowsCommandLine(c.argv), c.line);
}

TEST(Process, StartDetachedReturnsAProcessIdOrTheFailure) {
  auto started = startDetached(argvEcho(), {"x"});
  ASSERT_TRUE(started) << started.error().mensagem;
  EXPECT_GT(*started, 0u);
  EXPECT_FALSE(startDetached(argvEcho() + "-nao-existe", {}));
}

} // namespace
} // namespace rivanto
