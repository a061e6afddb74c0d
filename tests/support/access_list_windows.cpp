/*
 * Reads security descriptors back through the Windows API for tests. readAccessList fetches a
 * path's DACL, and describeAccess flattens each entry into the parallel vectors of AccessList in
 * entry order. ownerOf fetches only the owner as text. Each function frees what the API allocated
 * with LocalFree.
 */
#include "support/access_list.h"

#include <aclapi.h>
#include <sddl.h>

#include "base/filestore.h"

namespace rivanto::testing {

AccessList describeAccess(PSECURITY_DESCRIPTOR descriptor) {
  AccessList result;
  // readAccessList returns a default AccessList (read false) when the descriptor cannot be
  // fetched.
  result.read = true;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  result.isProtected = (control & SE_DACL_PROTECTED) != 0;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  // A null DACL yields no entries. Each entry is read through the allowed-entry layout, and its
  // type is recorded so callers can check it.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    // An entry GetAce cannot fetch is skipped entirely, so the four vectors stay the same length.
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(&ace->SidStart, &sid);
    // A SID that cannot be converted is stored as "", keeping the vectors aligned.
    result.sids.emplace_back(sid ? sid : L"");
    result.masks.push_back(ace->Mask);
    result.flags.push_back(ace->Header.AceFlags);
    result.types.push_back(ace->Header.AceType);
    if (sid) LocalFree(sid);
  }
  return result;
}

AccessList readAccessList(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD status =
      GetNamedSecurityInfoW(pathFromUtf8(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (status != ERROR_SUCCESS) return {};
  AccessList list = describeAccess(descriptor);
  LocalFree(descriptor);
  return list;
}

std::wstring ownerOf(const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // owner points into descriptor, so descriptor is freed only after the conversion.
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

} // namespace rivanto::testing
