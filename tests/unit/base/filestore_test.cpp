#include "base/filestore.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/datadir.h"
#include "base/environment.h"
#include "support/data_dir.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(folder)))
    names.push_back(pathToUtf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileStore, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  testing::TempDir dir;
  std::string path = joinPath(dir.path(), "config.json");
  ASSERT_TRUE(writeFileAtomic(path, "first, longer content"));
  ASSERT_TRUE(writeFileAtomic(path, "second"));
  EXPECT_EQ(readFile(path), "second");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"config.json"});
}

// The temporary name is new for every write: something already at "name.tmp" (here a folder
// nobody may remove) neither blocks the write nor is written through.
TEST(FileStore, SomethingAtTheOldTemporaryNameDoesNotBlockTheWrite) {
  testing::TempDir dir;
  std::string path = joinPath(dir.path(), "x.json");
  ASSERT_TRUE(makePrivateDirs(path + ".tmp"));
  ASSERT_TRUE(writeFileAtomic(joinPath(path + ".tmp", "inside"), "kept"));
  ASSERT_TRUE(writeFileAtomic(path, "novo"));
  EXPECT_EQ(readFile(path), "novo");
  EXPECT_EQ(readFile(joinPath(path + ".tmp", "inside")), "kept");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"x.json", "x.json.tmp"}));
}

TEST(FileStore, StaleTemporaryDoesNotBreakTheNextWrite) {
  testing::TempDir dir;
  std::string path = joinPath(dir.path(), "x.json");
  ASSERT_TRUE(writeFileAtomic(path + ".tmp", "left over"));
  ASSERT_TRUE(writeFileAtomic(path, "novo"));
  EXPECT_EQ(readFile(path), "novo");
}

TEST(FileStore, FailedWriteKeepsTheOldFile) {
  testing::TempDir dir;
  std::string path = joinPath(joinPath(dir.path(), "missing-folder"), "x.json");
  auto written = writeFileAtomic(path, "data");
  EXPECT_FALSE(written);
  EXPECT_FALSE(fileExists(path));
}

TEST(FileStore, ReadsNothingForMissingOrOversizedFiles) {
  testing::TempDir dir;
  std::string path = joinPath(dir.path(), "big");
  EXPECT_FALSE(readFile(path));
  ASSERT_TRUE(writeFileAtomic(path, std::string(100, 'x')));
  EXPECT_FALSE(readFile(path, 99));
  EXPECT_EQ(readFile(path, 100)->size(), 100u);
}

TEST(FileStore, MakesNestedPrivateFolders) {
  testing::TempDir dir;
  std::string nested = joinPath(joinPath(dir.path(), "ZUVEL"), "servers");
  ASSERT_TRUE(makePrivateDirs(nested));
  ASSERT_TRUE(makePrivateDirs(nested)); // again: already there is fine
  EXPECT_TRUE(fileExists(nested));
}

// The data folder is polled for every configuration path: it is made and locked down on the
// first call for a folder, and later calls only name it. Removing "servers" behind its back
// shows whether a later call went back to the disk.
TEST(DataFolder, IsPreparedOnceAndThenOnlyNamed) {
  testing::DataDir data;
  EXPECT_EQ(dataDir(), data.zuvel());
  std::string servers = joinPath(data.zuvel(), "servers");
  ASSERT_TRUE(fileExists(servers));
  std::filesystem::remove(pathFromUtf8(servers));
  EXPECT_EQ(dataDir(), data.zuvel());
  EXPECT_EQ(dataFile("config.json"), joinPath(data.zuvel(), "config.json"));
  EXPECT_FALSE(fileExists(servers));

  testing::DataDir other; // another folder (as each test has) is prepared on its first call
  EXPECT_EQ(dataDir(), other.zuvel());
  EXPECT_TRUE(fileExists(joinPath(other.zuvel(), "servers")));
}

std::string movedAside(const std::string& folder, const std::string& name) {
  for (const auto& entry : namesIn(folder))
    if (entry.starts_with(name + ".movido-")) return joinPath(folder, entry);
  return {};
}

// Whatever stands where a folder belongs is set aside (kept) and a real folder made in its place;
// today a file planted at "servers" stays and every relay configuration write fails.
TEST(DataFolder, AFileWhereAFolderBelongsIsMovedAside) {
  testing::DataDir data;
  ASSERT_TRUE(makePrivateDirs(data.zuvel()));
  std::string servers = joinPath(data.zuvel(), "servers");
  ASSERT_TRUE(writeFileAtomic(servers, "planted"));

  ASSERT_TRUE(writeFileAtomic(joinPath(joinPath(dataDir(), "servers"), "br.conf"), "conf"));

  EXPECT_EQ(readFile(joinPath(servers, "br.conf")), "conf");
  EXPECT_EQ(readFile(movedAside(data.zuvel(), "servers")), "planted");
}

// A store file that is a second name (hard link) of a file outside would let whoever can reach
// the other name change what the program reads, and the lock-down would change that file's
// access: it is set aside untouched, and the rest of the folder kept.
TEST(DataFolder, ASecondNameOfAFileOutsideIsSetAsideAndTheRestKept) {
  testing::DataDir data;
  ASSERT_TRUE(makePrivateDirs(joinPath(data.zuvel(), "servers")));
  ASSERT_TRUE(writeFileAtomic(joinPath(data.zuvel(), "config.json"), "{}"));
  std::string outside = joinPath(data.root(), "outside.conf");
  ASSERT_TRUE(writeFileAtomic(outside, "[Interface]"));
  std::string planted = joinPath(joinPath(data.zuvel(), "servers"), "br.conf");
  std::error_code ec;
  std::filesystem::create_hard_link(pathFromUtf8(outside), pathFromUtf8(planted), ec);
  ASSERT_FALSE(ec) << ec.message();

  EXPECT_EQ(dataDir(), data.zuvel());

  EXPECT_EQ(readFile(dataFile("config.json")), "{}");
  EXPECT_FALSE(fileExists(planted));
  EXPECT_EQ(readFile(movedAside(joinPath(data.zuvel(), "servers"), "br.conf")), "[Interface]");
  EXPECT_EQ(readFile(outside), "[Interface]");
}

} // namespace
} // namespace rivanto
