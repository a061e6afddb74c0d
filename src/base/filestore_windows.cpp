#include "base/filestore.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include "base/text.h"
#include "base/windows_security.h"

namespace rivanto {

std::string lastSystemError() {
  DWORD code = GetLastError();
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length ? std::string(trimSpace(fromWide({text, length}))) : "erro " + std::to_string(code);
  if (text) LocalFree(text);
  return message;
}

Result<> makePrivateDirs(const std::string& path) {
  OwnerOnlySecurity security(OwnerOnlySecurity::Kind::folder);
  if (!security) return falha("acesso: " + lastSystemError());
  std::filesystem::path target = pathFromUtf8(path);
  std::filesystem::path partial;
  for (const auto& part : target) {
    partial /= part;
    if (!partial.has_relative_path()) continue; // the drive or root
    if (CreateDirectoryW(partial.c_str(), security.attributes())) continue;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return falha("não foi possível criar " + pathToUtf8(partial) + ": " + lastSystemError());
  }
  return {};
}

Result<> restrictToOwner(const std::string& folder) {
  OwnerOnlySecurity security(OwnerOnlySecurity::Kind::folder);
  if (!security) return falha("acesso: " + lastSystemError());
  return security.applyTo(pathFromUtf8(folder).wstring());
}

Result<> writeFileAtomic(const std::string& path, std::string_view data) {
  OwnerOnlySecurity security(OwnerOnlySecurity::Kind::file);
  if (!security) return falha("acesso: " + lastSystemError());
  std::wstring target = pathFromUtf8(path).wstring();
  std::wstring temp = target + L".tmp";
  DeleteFileW(temp.c_str()); // a new file gets our access list; an old one would keep its own
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return falha("open " + path + ".tmp: " + lastSystemError());
  bool ok = true;
  std::string error;
  while (ok && !data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    ok = WriteFile(file, data.data(), chunk, &written, nullptr);
    data.remove_prefix(written);
  }
  if (ok) ok = FlushFileBuffers(file);
  if (!ok) error = lastSystemError();
  CloseHandle(file);
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = "rename " + path + ": " + lastSystemError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    return falha(error);
  }
  return {};
}

std::FILE* openPrivateAppend(const std::string& path) {
  OwnerOnlySecurity security(OwnerOnlySecurity::Kind::file);
  if (!security) return nullptr;
  HANDLE handle =
      CreateFileW(pathFromUtf8(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  security.attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "ab");
  if (!file) _close(fd);
  return file;
}

} // namespace rivanto
