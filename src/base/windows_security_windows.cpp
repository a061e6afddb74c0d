#include "base/windows_security.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "base/filestore.h"

namespace rivanto {

std::wstring currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring text;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

std::wstring OwnerOnlySecurity::sddl(Kind kind) {
  // Folders pass the same list on to what is created inside them (OI: files, CI: folders).
  std::wstring flags = kind == Kind::folder ? L"OICI" : L"";
  std::wstring user = currentUserSid();
  std::wstring text = L"D:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
  if (!user.empty()) text += L"(A;" + flags + L";FA;;;" + user + L")";
  return text;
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

Result<> OwnerOnlySecurity::applyTo(const std::wstring& path) const {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!descriptor_ || !GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted))
    return falha("acesso: " + lastSystemError());
  DWORD status =
      SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr);
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    return falha("acesso: " + lastSystemError());
  }
  return {};
}

} // namespace rivanto
