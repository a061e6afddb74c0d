// Windows only: the owner-only security given to every folder and file in the data folder.
// Owned by the Administrators group, with a protected DACL (nothing inherited from ProgramData)
// granting full control to SYSTEM and Administrators and to nobody else. The program always runs
// elevated; granting the user's own SID would let the user's unelevated programs read the log
// and write relay configurations the elevated program then brings up.
#pragma once

#include <windows.h>

#include <string>

#include "base/erro.h"

namespace rivanto {

class OwnerOnlySecurity {
public:
  enum class Kind { folder, file };
  explicit OwnerOnlySecurity(Kind kind);
  ~OwnerOnlySecurity();
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  explicit operator bool() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }
  // Replaces the owner and the access list of the opened object (opened with WRITE_OWNER and
  // WRITE_DAC) with these. Only that object changes: nothing is pushed down to what it holds,
  // which is looked at, and set, one entry at a time.
  Result<> applyTo(HANDLE object) const;
  // The SDDL text of the descriptor, e.g. for tests comparing what was read back.
  static std::wstring sddl(Kind kind);

private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Whether a stored object with this owner may be taken as the program's own: SYSTEM or the
// Administrators group. Under Wine, which keeps no owners and shows a file of the running Unix
// user as owned by the process's user (anyone else's as Anonymous), that user counts too.
bool isTrustedOwner(PSID owner);
// The owner of the opened object (opened with READ_CONTROL) passes isTrustedOwner.
bool ownedByTrusted(HANDLE object);
// The SID of the user this process runs as, in its S-1-5-… text form.
std::wstring currentUserSid();
// Whether this process runs under Wine rather than Windows.
bool runningUnderWine();

} // namespace rivanto
