// Windows only: the owner and access list of a file or folder read back through the Windows API,
// for tests checking that the data folder is closed to everyone but SYSTEM and Administrators.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/windows_security.h"

namespace rivanto::testing {

struct AccessList {
  bool read = false; // the descriptor could be read at all
  bool isProtected = false;
  std::vector<std::wstring> sids; // one per allow entry, in order
  std::vector<DWORD> masks;
  std::vector<BYTE> flags;
  std::vector<BYTE> types;
};

AccessList describeAccess(PSECURITY_DESCRIPTOR descriptor);
AccessList readAccessList(const std::string& path);
// The owner's SID in its S-1-… text form; "" when it cannot be read.
std::wstring ownerOf(const std::string& path);

inline const std::wstring systemSid = L"S-1-5-18";
inline const std::wstring administratorsSid = L"S-1-5-32-544";

// Wine keeps no access lists of its own (it derives them from the Unix mode and shows the Unix
// owner as the running user), so what it reads back is checked for what it can hold: SYSTEM
// with full control and nobody but SYSTEM, Administrators and (Wine only) that user.
inline void expectOwnerOnly(const std::string& path) {
  SCOPED_TRACE(path);
  std::vector<std::wstring> allowed = {systemSid, administratorsSid};
  if (runningUnderWine()) allowed.push_back(currentUserSid());
  AccessList list = readAccessList(path);
  ASSERT_TRUE(list.read);
  for (std::size_t i = 0; i < list.sids.size(); ++i) {
    EXPECT_EQ(list.types[i], ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), list.sids[i]), allowed.end())
        << fromWide(list.sids[i]);
  }
  auto system = std::find(list.sids.begin(), list.sids.end(), systemSid);
  ASSERT_NE(system, list.sids.end());
  EXPECT_EQ(list.masks[system - list.sids.begin()], static_cast<DWORD>(FILE_ALL_ACCESS));
  if (!runningUnderWine()) {
    EXPECT_EQ(ownerOf(path), administratorsSid);
  }
}

} // namespace rivanto::testing
