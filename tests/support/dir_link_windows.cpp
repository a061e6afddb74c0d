#include <windows.h>

#include <winioctl.h>

#include <cstring>
#include <vector>

#include "base/text.h"
#include "support/dir_link.h"

namespace rivanto::testing {

namespace {

// A junction (mount point): an empty folder carrying a reparse point that names the target.
bool makeJunction(const std::wstring& target, const std::wstring& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    RemoveDirectoryW(link.c_str());
    return false;
  }
  std::wstring substitute = L"\\??\\" + target;
  const std::wstring& print = target;
  const WORD subBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  // Tag, data length, reserved; then four offsets and lengths; then both names, each ended by 0.
  const WORD dataBytes = static_cast<WORD>(8 + subBytes + 2 + printBytes + 2);
  std::vector<unsigned char> buffer(8 + dataBytes, 0);
  auto put16 = [&](std::size_t at, WORD value) { std::memcpy(&buffer[at], &value, 2); };
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(&buffer[0], &tag, 4);
  put16(4, dataBytes);
  put16(8, 0);
  put16(10, subBytes);
  put16(12, static_cast<WORD>(subBytes + 2));
  put16(14, printBytes);
  std::memcpy(&buffer[16], substitute.data(), subBytes);
  std::memcpy(&buffer[16 + subBytes + 2], print.data(), printBytes);
  DWORD returned = 0;
  bool made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                              static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(h);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

// Wine 8 accepts the calls but leaves something that reads back as neither a folder nor a
// reparse point; such a thing is removed and reported as a failure.
bool readsBackAsLink(const std::wstring& link) {
  DWORD attributes = GetFileAttributesW(link.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return true;
  if (!RemoveDirectoryW(link.c_str())) DeleteFileW(link.c_str());
  return false;
}

} // namespace

bool makeDirLink(const std::string& target, const std::string& link) {
  std::wstring wideTarget = toWide(target);
  for (auto& c : wideTarget)
    if (c == L'/') c = L'\\';
  std::wstring wideLink = toWide(link);
  if (makeJunction(wideTarget, wideLink) && readsBackAsLink(wideLink)) return true;
  // SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  return CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(), 0x1 | 0x2) &&
         readsBackAsLink(wideLink);
}

} // namespace rivanto::testing
