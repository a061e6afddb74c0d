#include "base/process.h"

#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "support/argv_echo.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

// Runs the test with a copy of argv_echo planted as `name` in a folder that is both the current
// folder and the only one on PATH, then puts both back.
class PlantedTool : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::copy_file(pathFromUtf8(testing::argvEchoPath()),
                               pathFromUtf8(joinPath(planted.path(), "rundll32.exe")));
    std::filesystem::copy_file(pathFromUtf8(testing::argvEchoPath()),
                               pathFromUtf8(joinPath(planted.path(), "planted-tool.exe")));
    previousFolder = std::filesystem::current_path();
    previousPath = getEnv("PATH");
    std::filesystem::current_path(pathFromUtf8(planted.path()));
    SetEnvironmentVariableW(L"PATH", toWide(planted.path()).c_str());
  }
  void TearDown() override {
    std::filesystem::current_path(previousFolder);
    SetEnvironmentVariableW(L"PATH", toWide(previousPath).c_str());
  }
  testing::TempDir planted;
  std::filesystem::path previousFolder;
  std::string previousPath;
};

TEST_F(PlantedTool, SystemToolsAreNamedInTheSystemFolder) {
  std::string tool = toLowerAscii(systemTool("rundll32"));
  EXPECT_TRUE(tool.ends_with(":\\windows\\system32\\rundll32.exe")) << tool;
  EXPECT_TRUE(fileExists(tool)) << tool;
  EXPECT_EQ(toLowerAscii(systemTool("netstat.exe")),
            tool.substr(0, tool.size() - 12) + "netstat.exe");
}

TEST_F(PlantedTool, ABareNameIsFoundInAnAbsolutePathFolder) {
  Execucao run = runHidden("planted-tool", {"ran"});
  ASSERT_TRUE(run.ok()) << run.saida;
  EXPECT_NE(run.saida.find("[ran]"), std::string::npos);
}

TEST_F(PlantedTool, ABareNameIsNeverTakenFromTheCurrentFolder) {
  // PATH names no absolute folder here, so nothing may run, least of all the planted copy.
  SetEnvironmentVariableW(L"PATH", L"relative-folder");
  Execucao run = runHidden("planted-tool", {"ran"});
  ASSERT_TRUE(run.erro);
  EXPECT_EQ(run.saida.find("[ran]"), std::string::npos);
  EXPECT_FALSE(startDetached("planted-tool", {"ran"}));
}

// Windows' console tools write in the console's code page into a pipe: their Portuguese texts
// reach the program's UTF-8 whole, and UTF-8 output is left as it is.
TEST(ProcessWindows, ConsoleCodePageOutputArrivesAsUtf8) {
  const std::string text = "café com açúcar"; // in every Latin console code page
  Execucao oem = runHidden(testing::argvEchoPath(), {"oem", text});
  ASSERT_TRUE(oem.ok()) << oem.saida;
  EXPECT_EQ(oem.saida, "[oem]\r\n[" + text + "]\r\n");
  Execucao utf8 = runHidden(testing::argvEchoPath(), {text});
  EXPECT_EQ(utf8.saida, "[" + text + "]\r\n");
}

} // namespace
} // namespace rivanto
