#include "base/filestore.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

TEST(FileStoreLinux, FilesAreOwnerOnlyAndFoldersToo) {
  testing::TempDir dir;
  ::umask(022);
  std::string folder = joinPath(joinPath(dir.path(), "a"), "b");
  ASSERT_TRUE(makePrivateDirs(folder));
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(joinPath(dir.path(), "a")), 0700u);
  std::string file = joinPath(folder, "f");
  ASSERT_TRUE(writeFileAtomic(file + ".tmp", "x"));
  ::chmod((file + ".tmp").c_str(), 0666); // a stale temporary with a loose mode
  ASSERT_TRUE(writeFileAtomic(file, "y"));
  EXPECT_EQ(modeOf(file), 0600u);
  std::FILE* log = openPrivateAppend(joinPath(folder, "log"));
  ASSERT_NE(log, nullptr);
  std::fclose(log);
  EXPECT_EQ(modeOf(joinPath(folder, "log")), 0600u);

  std::string planted = joinPath(dir.path(), "planted");
  ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
  ASSERT_TRUE(restrictToOwner(planted));
  EXPECT_EQ(modeOf(planted), 0700u);
}

} // namespace
} // namespace rivanto
