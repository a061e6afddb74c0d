// Windows only: the owner-only access list given to every folder and file in the data folder.
// A protected DACL (nothing inherited from ProgramData) granting full control to SYSTEM, the
// Administrators group and the user who runs the program, and to nobody else.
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
  // Replaces the access list of an existing object with this one.
  Result<> applyTo(const std::wstring& path) const;
  // The SDDL text of the access list, e.g. for tests comparing what was read back.
  static std::wstring sddl(Kind kind);

private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// The SID of the user this process runs as, in its S-1-5-… text form.
std::wstring currentUserSid();

} // namespace rivanto
