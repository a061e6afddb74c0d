#include "base/filestore.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/log.h"
#include "support/data_dir.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

bool isSymlink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

uid_t ownerOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_uid;
}

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The one entry of folder whose name starts with prefix and is not exactly prefix: where a
// planted thing was moved aside to.
std::string movedAside(const std::string& folder, const std::string& name) {
  std::string found;
  for (const auto& entry : namesIn(folder))
    if (entry.starts_with(name + ".") && entry != name) found = joinPath(folder, entry);
  return found;
}

void plantFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
  ::chmod(path.c_str(), mode);
}

uid_t nobody() {
  const passwd* entry = ::getpwnam("nobody");
  return entry ? entry->pw_uid : 65534;
}

// Someone who can make files another user owns: the tests of planted folders need root.
#define REQUIRE_ROOT()                                                                             \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant files owned by another user"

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

// A link planted at a store file's name, or at the temporary name an older version used, leads
// to a file the program must neither read nor write.
TEST(FileStoreLinux, PlantedLinksAtStoreNamesAreNeitherReadNorWrittenThrough) {
  testing::TempDir dir;
  std::string victim = joinPath(dir.path(), "victim");
  plantFile(victim, "do not touch", 0644);
  std::string store = joinPath(dir.path(), "store");
  ASSERT_EQ(::mkdir(store.c_str(), 0700), 0);
  std::string settings = joinPath(store, "config.json");
  ASSERT_EQ(::symlink(victim.c_str(), settings.c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (settings + ".tmp").c_str()), 0);

  EXPECT_FALSE(readFile(settings)) << "read through a link";
  ASSERT_TRUE(writeFileAtomic(settings, "{}"));

  EXPECT_EQ(readFile(victim), "do not touch");
  EXPECT_EQ(modeOf(victim), 0644u);
  EXPECT_FALSE(isSymlink(settings));
  EXPECT_EQ(readFile(settings), "{}");
  EXPECT_EQ(modeOf(settings), 0600u);
  // Only the file and the old planted temporary name remain: the write's own temporary is gone.
  EXPECT_EQ(namesIn(store), (std::vector<std::string>{"config.json", "config.json.tmp"}));
}

// The log is appended to, so a planted log would have the program's lines (and their secrets)
// written into whatever it leads to: a link, a file someone else owns, a second name of a file.
TEST(FileStoreLinux, APlantedLogIsMovedAsideAndANewOneStarted) {
  struct Case {
    const char* name;
    bool needsRoot;
    void (*plant)(const std::string& log, const std::string& victim);
  };
  const Case cases[] = {
      {"link", false,
       [](const std::string& log, const std::string& victim) {
         ASSERT_EQ(::symlink(victim.c_str(), log.c_str()), 0);
       }},
      {"second name", false,
       [](const std::string& log, const std::string& victim) {
         ASSERT_EQ(::link(victim.c_str(), log.c_str()), 0);
       }},
      {"other owner", true,
       [](const std::string& log, const std::string&) {
         plantFile(log, "planted\n", 0666);
         ASSERT_EQ(::chown(log.c_str(), nobody(), nobody()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;
    testing::TempDir dir;
    std::string victim = joinPath(dir.path(), "victim");
    plantFile(victim, "do not touch\n", 0644);
    std::string store = joinPath(dir.path(), "store");
    ASSERT_EQ(::mkdir(store.c_str(), 0700), 0);
    std::string log = joinPath(store, "zuvel.log");
    c.plant(log, victim);

    openLog(log);
    logf("segredo %d", 1);
    closeLog();

    EXPECT_EQ(readFile(victim), "do not touch\n");
    EXPECT_FALSE(isSymlink(log));
    EXPECT_EQ(ownerOf(log), ::geteuid());
    EXPECT_EQ(modeOf(log), 0600u);
    auto text = readFile(log);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(" segredo 1\n"), std::string::npos) << *text;
    EXPECT_EQ(text->find("planted"), std::string::npos);
    EXPECT_NE(movedAside(store, "zuvel.log"), "") << "the planted log is kept, moved aside";
  }
}

TEST(FileStoreLinux, OurOwnLogIsAppendedTo) {
  testing::TempDir dir;
  std::string log = joinPath(dir.path(), "zuvel.log");
  plantFile(log, "linha antiga\n", 0600);
  openLog(log);
  logf("nova");
  closeLog();
  EXPECT_EQ(readFile(log)->substr(0, 13), "linha antiga\n");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zuvel.log"});
}

// A data folder that is a link (to another program's folder, say) is never followed: the link is
// moved aside, a real folder takes its place, and the folder it led to is left as it was.
TEST(DataFolderLinux, ALinkedDataFolderIsMovedAsideAndItsTargetLeftAlone) {
  testing::DataDir data;
  std::string victim = joinPath(data.root(), "wireguard");
  ASSERT_EQ(::mkdir(victim.c_str(), 0755), 0);
  plantFile(joinPath(victim, "wg0.conf"), "[Interface]\n", 0644);
  ASSERT_EQ(::symlink(victim.c_str(), data.zuvel().c_str()), 0);

  std::string folder = dataDir();
  ASSERT_TRUE(writeFileAtomic(dataFile("config.json"), "{}"));

  EXPECT_EQ(folder, data.zuvel());
  EXPECT_TRUE(isRealFolder(data.zuvel()));
  EXPECT_EQ(modeOf(data.zuvel()), 0700u);
  EXPECT_EQ(namesIn(victim), std::vector<std::string>{"wg0.conf"});
  EXPECT_EQ(modeOf(victim), 0755u);
  EXPECT_EQ(modeOf(joinPath(victim, "wg0.conf")), 0644u);
  std::string aside = movedAside(data.root(), "ZUVEL");
  ASSERT_NE(aside, "");
  EXPECT_TRUE(isSymlink(aside));
}

TEST(DataFolderLinux, ALinkedServersFolderIsMovedAside) {
  testing::DataDir data;
  std::string victim = joinPath(data.root(), "elsewhere");
  ASSERT_EQ(::mkdir(victim.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(data.zuvel().c_str(), 0700), 0);
  std::string servers = joinPath(data.zuvel(), "servers");
  ASSERT_EQ(::symlink(victim.c_str(), servers.c_str()), 0);

  ASSERT_TRUE(writeFileAtomic(joinPath(joinPath(dataDir(), "servers"), "br.conf"), "x"));

  EXPECT_TRUE(namesIn(victim).empty());
  EXPECT_EQ(modeOf(victim), 0755u);
  EXPECT_TRUE(isRealFolder(servers));
  EXPECT_EQ(namesIn(servers), std::vector<std::string>{"br.conf"});
  EXPECT_TRUE(isSymlink(movedAside(data.zuvel(), "servers")));
}

// Someone else made the data folder before the first run and left a relay configuration in it:
// the folder is kept, moved aside, and the program starts afresh in a folder of its own.
TEST(DataFolderLinux, AFolderSomeoneElseOwnsIsMovedAsideAndCreatedAfresh) {
  REQUIRE_ROOT();
  testing::DataDir data;
  std::string servers = joinPath(data.zuvel(), "servers");
  ASSERT_EQ(::mkdir(data.zuvel().c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(servers.c_str(), 0777), 0);
  plantFile(joinPath(servers, "br.conf"), "[Interface]\nPrivateKey = planted\n", 0666);
  for (const auto& path : {data.zuvel(), servers, joinPath(servers, "br.conf")})
    ASSERT_EQ(::chown(path.c_str(), nobody(), nobody()), 0);

  EXPECT_EQ(dataDir(), data.zuvel());

  EXPECT_EQ(ownerOf(data.zuvel()), 0u);
  EXPECT_EQ(modeOf(data.zuvel()), 0700u);
  EXPECT_EQ(ownerOf(servers), 0u);
  EXPECT_TRUE(namesIn(servers).empty());
  EXPECT_FALSE(readFile(joinPath(servers, "br.conf")));
  std::string aside = movedAside(data.root(), "ZUVEL");
  ASSERT_NE(aside, "");
  EXPECT_EQ(ownerOf(aside), nobody());
  EXPECT_EQ(readFile(joinPath(joinPath(aside, "servers"), "br.conf")),
            "[Interface]\nPrivateKey = planted\n");
}

// A folder of our own from an earlier run is kept with everything in it, and the whole tree is
// made owner-only again, not only the top folder; anything in it that is not ours is set aside.
TEST(DataFolderLinux, OurOwnFolderIsKeptAndTheWholeTreeLockedDown) {
  testing::DataDir data;
  std::string servers = joinPath(data.zuvel(), "servers");
  std::string nested = joinPath(servers, "old");
  ASSERT_EQ(::mkdir(data.zuvel().c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(servers.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(nested.c_str(), 0777), 0);
  plantFile(joinPath(data.zuvel(), "config.json"), "{\"a\":1}", 0644);
  plantFile(joinPath(servers, "br.conf"), "conf", 0666);
  plantFile(joinPath(nested, "x"), "x", 0644);
  std::string victim = joinPath(data.root(), "victim");
  plantFile(victim, "v", 0644);
  ASSERT_EQ(::symlink(victim.c_str(), joinPath(servers, "us.conf").c_str()), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    plantFile(joinPath(servers, "evil.conf"), "evil", 0666);
    ASSERT_EQ(::chown(joinPath(servers, "evil.conf").c_str(), nobody(), nobody()), 0);
  }

  EXPECT_EQ(dataDir(), data.zuvel());

  EXPECT_EQ(readFile(dataFile("config.json")), "{\"a\":1}");
  EXPECT_EQ(readFile(joinPath(servers, "br.conf")), "conf");
  for (const auto& folder : {data.zuvel(), servers, nested})
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  for (const auto& file :
       {joinPath(data.zuvel(), "config.json"), joinPath(servers, "br.conf"), joinPath(nested, "x")})
    EXPECT_EQ(modeOf(file), 0600u) << file;
  EXPECT_EQ(modeOf(victim), 0644u);
  EXPECT_FALSE(fileExists(joinPath(servers, "us.conf")));
  EXPECT_TRUE(isSymlink(movedAside(servers, "us.conf")));
  if (root) {
    EXPECT_FALSE(fileExists(joinPath(servers, "evil.conf")));
    EXPECT_EQ(readFile(movedAside(servers, "evil.conf")), "evil");
  }
}

} // namespace
} // namespace rivanto
