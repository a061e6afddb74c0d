#include "base/windows_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/filestore.h"

namespace rivanto {

namespace {

// The process token's user, as a SID in a buffer of its own.
std::vector<unsigned char> processUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (!size || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) buffer.clear();
  CloseHandle(token);
  return buffer;
}

} // namespace

std::wstring currentUserSid() {
  std::vector<unsigned char> user = processUser();
  if (user.empty()) return {};
  std::wstring text;
  wchar_t* sid = nullptr;
  if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  return text;
}

bool runningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool isTrustedOwner(PSID owner) {
  if (!owner || !IsValidSid(owner)) return false;
  if (IsWellKnownSid(owner, WinLocalSystemSid) ||
      IsWellKnownSid(owner, WinBuiltinAdministratorsSid))
    return true;
  static const bool wine = runningUnderWine();
  if (!wine) return false;
  static const std::vector<unsigned char> user = processUser();
  return !user.empty() &&
         EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
}

bool ownedByTrusted(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool trusted = isTrustedOwner(owner);
  LocalFree(descriptor);
  return trusted;
}

std::wstring OwnerOnlySecurity::sddl(Kind kind) {
  // Folders pass the same list on to what is created inside them (OI: files, CI: folders).
  std::wstring flags = kind == Kind::folder ? L"OICI" : L"";
  return L"O:BAD:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
}

OwnerOnlySecurity::OwnerOnlySecurity(Kind kind) {
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl(kind).c_str(), SDDL_REVISION_1,
                                                            &descriptor_, nullptr))
    descriptor_ = nullptr;
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = descriptor_;
  attributes_.bInheritHandle = FALSE;
}

OwnerOnlySecurity::~OwnerOnlySecurity() {
  if (descriptor_) LocalFree(descriptor_);
}

Result<> OwnerOnlySecurity::applyTo(HANDLE object) const {
  // SetKernelObjectSecurity changes this object alone; SetSecurityInfo would also walk down the
  // tree by name, through whatever links someone left in it. Setting Administrators as owner
  // needs no privilege: an elevated token may name that group as owner.
  if (!descriptor_ ||
      !SetKernelObjectSecurity(object,
                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                   PROTECTED_DACL_SECURITY_INFORMATION,
                               descriptor_))
    return falha("acesso: " + lastSystemError());
  return {};
}

} // namespace rivanto
