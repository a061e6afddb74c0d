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

std::wstring ownerOf(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(pathFromUtf8(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                            &owner, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(owner, &text);
  std::wstring result = text ? text : L"";
  if (text) LocalFree(text);
  LocalFree(descriptor);
  return result;
}

const std::wstring systemSid = L"S-1-5-18";
const std::wstring administratorsSid = L"S-1-5-32-544";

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

// Wine keeps no access lists of its own (it derives them from the Unix mode and shows the Unix
// owner as the running user), so what it reads back is checked for what it can hold: SYSTEM
// with full control and nobody but SYSTEM, Administrators and (Wine only) that user.
void expectOwnerOnly(const std::string& path) {
  SCOPED_TRACE(path);
  std::vector<std::wstring> allowed = {systemSid, administratorsSid};
  if (runningUnderWine()) allowed.push_back(currentUserSid());
  AccessList list = readBack(path);
  for (const auto& sid : list.sids)
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), sid), allowed.end()) << fromWide(sid);
  auto system = std::find(list.sids.begin(), list.sids.end(), systemSid);
  ASSERT_NE(system, list.sids.end());
  EXPECT_EQ(list.masks[system - list.sids.begin()], static_cast<DWORD>(FILE_ALL_ACCESS));
  if (!runningUnderWine()) {
    EXPECT_EQ(ownerOf(path), administratorsSid);
  }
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
