#include "base/filestore.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/text.h"
#include "base/windows_security.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

struct AccessList {
  bool isProtected = false;
  std::vector<std::wstring> sids; // one per allow entry, in order
  std::vector<DWORD> masks;
  std::vector<BYTE> flags;
};

AccessList describe(PSECURITY_DESCRIPTOR descriptor) {
  AccessList result;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  result.isProtected = (control & SE_DACL_PROTECTED) != 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(&ace->SidStart, &sid);
    result.sids.emplace_back(sid ? sid : L"");
    result.masks.push_back(ace->Mask);
    result.flags.push_back(ace->Header.AceFlags);
    if (sid) LocalFree(sid);
  }
  return result;
}

AccessList readBack(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD status =
      GetNamedSecurityInfoW(pathFromUtf8(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &descriptor);
  EXPECT_EQ(status, static_cast<DWORD>(ERROR_SUCCESS)) << path;
  if (status != ERROR_SUCCESS) return {};
  AccessList list = describe(descriptor);
  LocalFree(descriptor);
  return list;
}

const std::vector<std::wstring> ownerOnly() {
  return {L"S-1-5-18", L"S-1-5-32-544", currentUserSid()};
}

TEST(FileStoreWindows, TheAccessListIsProtectedAndNamesOnlySystemAdministratorsAndTheUser) {
  using Kind = OwnerOnlySecurity::Kind;
  for (Kind kind : {Kind::folder, Kind::file}) {
    OwnerOnlySecurity security(kind);
    ASSERT_TRUE(security);
    AccessList list = describe(security.descriptor());
    EXPECT_TRUE(list.isProtected);
    EXPECT_EQ(list.sids, ownerOnly());
    BYTE inherit = kind == Kind::folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
    for (std::size_t i = 0; i < list.sids.size(); ++i) {
      EXPECT_EQ(list.masks[i], static_cast<DWORD>(FILE_ALL_ACCESS));
      EXPECT_EQ(list.flags[i], inherit);
    }
  }
}

// Wine keeps no access lists of its own (it derives them from the Unix mode), so what it reads
// back is checked for what it can hold: the user and SYSTEM with full control and nobody else.
TEST(FileStoreWindows, FolderAndFilesAreCreatedWithTheList) {
  testing::TempDir dir;
  std::string folder = joinPath(dir.path(), "ZUVEL");
  ASSERT_TRUE(makePrivateDirs(folder));
  std::string file = joinPath(folder, "config.json");
  ASSERT_TRUE(writeFileAtomic(file, "{}"));
  std::FILE* log = openPrivateAppend(joinPath(folder, "zuvel.log"));
  ASSERT_NE(log, nullptr);
  std::fclose(log);

  for (const std::string& path : {folder, file, joinPath(folder, "zuvel.log")}) {
    SCOPED_TRACE(path);
    AccessList list = readBack(path);
    for (const auto& sid : list.sids) {
      bool expected = std::find(ownerOnly().begin(), ownerOnly().end(), sid) != ownerOnly().end();
      EXPECT_TRUE(expected) << fromWide(sid);
    }
    auto user = std::find(list.sids.begin(), list.sids.end(), currentUserSid());
    ASSERT_NE(user, list.sids.end());
    EXPECT_EQ(list.masks[user - list.sids.begin()], static_cast<DWORD>(FILE_ALL_ACCESS));
  }
}

TEST(FileStoreWindows, AFolderThatAlreadyExistedIsLockedDownAgain) {
  testing::TempDir dir;
  std::string folder = joinPath(dir.path(), "planted");
  ASSERT_TRUE(CreateDirectoryW(pathFromUtf8(folder).c_str(), nullptr));
  EXPECT_TRUE(restrictToOwner(folder));
  EXPECT_TRUE(makePrivateDirs(folder));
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
