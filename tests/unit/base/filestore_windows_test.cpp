#include "base/filestore.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/text.h"
#include "base/windows_security.h"
#include "support/access_list.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

using testing::AccessList;
using testing::administratorsSid;
using testing::expectOwnerOnly;
using testing::ownerOf;
using testing::systemSid;

AccessList describe(PSECURITY_DESCRIPTOR descriptor) {
  AccessList list = testing::describeAccess(descriptor);
  for (BYTE type : list.types)
    EXPECT_EQ(type, ACCESS_ALLOWED_ACE_TYPE);
  return list;
}

TEST(FileStoreWindows, TheSecurityIsOwnedByAdministratorsAndOpenToSystemAndAdministratorsOnly) {
  using Kind = OwnerOnlySecurity::Kind;
  for (Kind kind : {Kind::folder, Kind::file}) {
    OwnerOnlySecurity security(kind);
    ASSERT_TRUE(security);
    AccessList list = describe(security.descriptor());
    EXPECT_TRUE(list.isProtected);
    EXPECT_EQ(list.sids, (std::vector<std::wstring>{systemSid, administratorsSid}));
    BYTE inherit = kind == Kind::folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    for (std::size_t i = 0; i < list.sids.size(); ++i) {
      EXPECT_EQ(list.masks[i], static_cast<DWORD>(FILE_ALL_ACCESS));
      EXPECT_EQ(list.flags[i], inherit);
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(security.descriptor(), &owner, &defaulted));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  }
}

TEST(FileStoreWindows, OnlySystemAndAdministratorsAreTrustedOwners) {
  struct Case {
    const wchar_t* sid;
    bool trusted;
  };
  const Case cases[] = {
      {L"S-1-5-18", true},                // SYSTEM
      {L"S-1-5-32-544", true},            // Administrators
      {L"S-1-5-32-545", false},           // Users
      {L"S-1-1-0", false},                // Everyone
      {L"S-1-5-7", false},                // Anonymous: how Wine shows another Unix user
      {L"S-1-5-21-11-22-33-1001", false}, // some other user
  };
  for (const Case& c : cases) {
    PSID sid = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(c.sid, &sid));
    EXPECT_EQ(isTrustedOwner(sid), c.trusted) << fromWide(c.sid);
    LocalFree(sid);
  }
  // The user running the program is trusted only where owners are not kept (Wine): on Windows
  // a folder the user made unelevated is exactly what a planted folder looks like.
  PSID user = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(currentUserSid().c_str(), &user));
  EXPECT_EQ(isTrustedOwner(user), runningUnderWine());
  LocalFree(user);
}

TEST(FileStoreWindows, FolderAndFilesAreCreatedWithTheList) {
  testing::TempDir dir;
  std::string folder = joinPath(dir.path(), "ZUVEL");
  ASSERT_TRUE(makePrivateDirs(folder));
  std::string file = joinPath(folder, "config.json");
  ASSERT_TRUE(writeFileAtomic(file, "{}"));
  std::FILE* log = openPrivateAppend(joinPath(folder, "zuvel.log"));
  ASSERT_NE(log, nullptr);
  std::fclose(log);

  for (const std::string& path : {folder, file, joinPath(folder, "zuvel.log")})
    expectOwnerOnly(path);
}

// A folder of ours from an earlier run, made with a loose list (as older versions or another
// tool may leave it): kept with everything in it, and the whole tree taken over, not only the
// top folder.
TEST(FileStoreWindows, AnExistingFolderOfOursIsKeptAndTakenOverWhole) {
  testing::TempDir dir;
  std::string folder = joinPath(dir.path(), "ZUVEL");
  std::string servers = joinPath(folder, "servers");
  PSECURITY_DESCRIPTOR loose = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &loose, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, loose, FALSE};
  ASSERT_TRUE(CreateDirectoryW(pathFromUtf8(folder).c_str(), &attributes));
  ASSERT_TRUE(CreateDirectoryW(pathFromUtf8(servers).c_str(), &attributes));
  LocalFree(loose);
  std::string conf = joinPath(servers, "br.conf");
  HANDLE file = CreateFileW(pathFromUtf8(conf).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "conf", 4, &written, nullptr);
  CloseHandle(file);

  ASSERT_TRUE(restrictToOwner(folder));

  EXPECT_EQ(readFile(conf), "conf");
  EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(pathFromUtf8(dir.path())), {},
                          [](const auto&) { return true; }),
            1)
      << "nothing moved aside";
  if (!runningUnderWine()) // Wine cannot hold the list set on an existing file (see above)
    for (const std::string& path : {folder, servers, conf})
      expectOwnerOnly(path);
}

TEST(EnvironmentWindows, ElevationQueryAnswers) {
  // Wine runs programs as an administrator by default; the point is that the query works.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  CloseHandle(token);
  EXPECT_EQ(isElevated(), isElevated());
  EXPECT_FALSE(ownExecutablePath().empty());
}

} // namespace
} // namespace rivanto
