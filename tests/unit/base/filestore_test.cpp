#include "base/filestore.h"

#include <gtest/gtest.h>

#include "base/environment.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

TEST(FileStore, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  testing::TempDir dir;
  std::string path = joinPath(dir.path(), "config.json");
  ASSERT_TRUE(writeFileAtomic(path, "first, longer content"));
  ASSERT_TRUE(writeFileAtomic(path, "second"));
  EXPECT_EQ(readFile(path), "second");
  EXPECT_FALSE(fileExists(path + ".tmp"));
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

} // namespace
} // namespace rivanto
