#include "base/process.h"

#include <gtest/gtest.h>

#include "support/argv_echo.h"

namespace rivanto {
namespace {

std::string argvEcho() {
  return testing::argvEchoPath();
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
