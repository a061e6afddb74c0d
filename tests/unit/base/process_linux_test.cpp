/*
 * Checks that a tool given by bare name is never run from the current folder, even when PATH names
 * that folder.
 */
#include "base/process.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "support/argv_echo.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

TEST(ProcessLinux, ABareNameIsNeverTakenFromTheCurrentFolder) {
  testing::TempDir planted;
  std::filesystem::copy_file(testing::argvEchoPath(), joinPath(planted.path(), "planted-tool"));
  auto previousFolder = std::filesystem::current_path();
  std::string previousPath = getEnv("PATH");
  std::filesystem::current_path(planted.path());
  // An empty entry and "." both name the current folder to an ordinary PATH search.
  ::setenv("PATH", ":.", 1);
  // Both runHidden and startDetached must fail. PATH and the working folder are restored before
  // any assertion, so a failing check cannot leave them changed.
  Execucao run = runHidden("planted-tool", {"ran"});
  auto detached = startDetached("planted-tool", {"ran"});
  ::setenv("PATH", previousPath.c_str(), 1);
  std::filesystem::current_path(previousFolder);
  ASSERT_TRUE(run.erro);
  EXPECT_EQ(run.saida.find("[ran]"), std::string::npos);
  EXPECT_FALSE(detached);
}

} // namespace
} // namespace rivanto
