#include <windows.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/json.h"
#include "base/text.h"
#include "integration/rivanto_process.h"
#include "support/access_list.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

// A copy of the program under another name, e.g. an older "Zuvel.exe" still running.
std::string copyOfProgram(const std::string& folder, const std::string& name) {
  std::string copy = joinPath(folder, name);
  std::filesystem::copy_file(pathFromUtf8(programPath()), pathFromUtf8(copy));
  return copy;
}

TEST(LifecycleWindows, ASecondStartEndsTheOtherCopiesWhateverTheirName) {
  TempDir older, data, bin;
  RivantoProcess zuvel(older.path(), {}, {}, {copyOfProgram(bin.path(), "Zuvel.exe")});
  ASSERT_TRUE(zuvel.started()) << zuvel.output();
  RivantoProcess first(data.path());
  ASSERT_TRUE(first.started()) << first.output();
  EXPECT_TRUE(waitFor([&] { return !zuvel.running(); }));

  RivantoProcess second(data.path());
  ASSERT_TRUE(second.started()) << second.output();
  EXPECT_TRUE(waitFor([&] { return !first.running(); }));

  std::string log = logOf(data.path());
  EXPECT_NE(log.find("fechei outro Rivanto aberto (pid " + std::to_string(zuvel.pid()) + ")"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("fechei outro Rivanto aberto (pid " + std::to_string(first.pid()) + ")"),
            std::string::npos)
      << log;
  // Ended, not shut down: only the copy still running will say goodbye.
  EXPECT_EQ(log.find("Rivanto encerrado"), std::string::npos) << log;
  EXPECT_EQ(second.get("/api/state").status, 200);
}

// With the system's own ProgramData the data lives in C:\ProgramData\ZUVEL, closed to everyone
// but SYSTEM and Administrators, and so is everything the program writes there.
TEST(LifecycleWindows, TheDataFolderUnderProgramDataIsClosedToOthers) {
  std::string programData = getEnv("ProgramData");
  ASSERT_FALSE(programData.empty());
  std::string zuvel = joinPath(programData, "ZUVEL");
  EXPECT_EQ(toLowerAscii(zuvel), "c:\\programdata\\zuvel");
  RivantoProcess rivanto(programData);
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  ASSERT_EQ(rivanto.post("/api/settings", R"({"autoConnect":true})").status, 200);
  for (const char* name : {"", "zuvel.log", "servers", "config.json"}) {
    std::string path = *name ? joinPath(zuvel, name) : zuvel;
    ASSERT_TRUE(fileExists(path)) << path;
    expectOwnerOnly(path);
  }
  ASSERT_EQ(rivanto.post("/api/quit", "").status, 200);
  EXPECT_EQ(rivanto.wait(), 0);
  EXPECT_TRUE(logOf(programData).ends_with(" Rivanto encerrado\n"));
}

// A data path with accents goes out to the file system and comes back whole: the program
// starts, logs and saves its settings there.
TEST(LifecycleWindows, ADataFolderWithAccentsWorks) {
  TempDir base;
  std::string programData = joinPath(base.path(), "Usuário Conceição");
  ASSERT_TRUE(std::filesystem::create_directory(pathFromUtf8(programData)));
  RivantoProcess rivanto(programData);
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  ASSERT_EQ(rivanto.post("/api/settings", R"({"autoConnect":true})").status, 200);
  EXPECT_EQ(Json::parse(rivanto.get("/api/state").body)["autoConnect"], true);
  std::string config = readText(joinPath(joinPath(programData, "ZUVEL"), "config.json"));
  EXPECT_NE(config.find("\"autoConnect\": true"), std::string::npos) << config;
  ASSERT_EQ(rivanto.post("/api/quit", "").status, 200);
  EXPECT_EQ(rivanto.wait(), 0);
  EXPECT_TRUE(logOf(programData).ends_with(" Rivanto encerrado\n")) << logOf(programData);
}

} // namespace
} // namespace rivanto::testing
