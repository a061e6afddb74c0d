#include "base/filestore.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "base/environment.h"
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

namespace {

// Closes the handle it holds; the last error is kept across the close for error texts.
class Handle {
public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (handle_ != INVALID_HANDLE_VALUE) {
      DWORD saved = GetLastError();
      CloseHandle(handle_);
      SetLastError(saved);
    }
    handle_ = handle;
  }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
  HANDLE handle_;
};

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr int maxDepth = 16;

// Opens what is at the path itself: a reparse point (junction, symbolic link) is opened as such,
// never followed. Folders need the backup flag to be opened at all.
HANDLE openNoFollow(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, shareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool notFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Whether the folder's listing shows the entry as a reparse point. The opened handle is what
// counts; this catches the links Wine follows on open but shows in listings (its view of Unix
// symbolic links).
bool listedAsLink(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Whether the opened object is plainly ours: no reparse point, the expected kind, owned by SYSTEM
// or Administrators and (files) its only name, since a second name could belong to a file
// someone else can still reach.
bool ours(HANDLE object, bool folder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(object, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return false;
  if (!folder && info.nNumberOfLinks != 1) return false;
  return ownedByTrusted(object);
}

// Renames what is at the path (a reparse point itself, never its target) to a free name beside
// it. Nothing is replaced and nothing deleted.
Result<> moveAside(const std::wstring& path) {
  std::filesystem::path full(path);
  std::string name = pathToUtf8(full.filename());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring aside =
        (full.parent_path() / pathFromUtf8(movedAsideName(name, attempt))).wstring();
    if (MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return {};
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
    if (notFound(error)) return {}; // gone meanwhile: nothing left to set aside
    return falha("não foi possível mover " + pathToUtf8(full) + ": " + lastSystemError());
  }
  return falha("não foi possível mover " + pathToUtf8(full));
}

struct Entry {
  std::wstring name;
  DWORD attributes = 0;
};

// The folder's entries as its own listing shows them, read through the opened handle.
std::vector<Entry> entriesOf(HANDLE folder) {
  std::vector<Entry> entries;
  alignas(LONGLONG) unsigned char buffer[16384];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
    kind = FileIdBothDirectoryInfo;
    auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(buffer);
    for (;;) {
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back({std::move(name), entry->FileAttributes});
      if (!entry->NextEntryOffset) break;
      entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<unsigned char*>(entry) +
                                                       entry->NextEntryOffset);
    }
  }
  return entries;
}

struct Lockdown {
  OwnerOnlySecurity folder{OwnerOnlySecurity::Kind::folder};
  OwnerOnlySecurity file{OwnerOnlySecurity::Kind::file};
};

// Takes the opened folder over and everything under it: ours gets our owner and access list,
// anything else is moved aside. Each entry is opened without following it and changed through
// its own handle, so nothing a junction or link leads to is touched.
Result<> lockDownTree(const Lockdown& security, HANDLE folder, const std::wstring& path,
                      int depth) {
  if (auto applied = security.folder.applyTo(folder); !applied) return applied;
  if (depth >= maxDepth) return {};
  Result<> outcome;
  for (const Entry& entry : entriesOf(folder)) {
    if (isMovedAsideName(fromWide(entry.name))) continue; // set aside earlier: never used again
    std::wstring child = path + L"\\" + entry.name;
    bool isFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    Handle opened;
    if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      opened.reset(openNoFollow(child, READ_CONTROL | WRITE_DAC | WRITE_OWNER |
                                           FILE_READ_ATTRIBUTES |
                                           (isFolder ? FILE_LIST_DIRECTORY : 0)));
    if (!opened && notFound(GetLastError()) && !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    if (!opened || !ours(opened.get(), isFolder)) {
      opened.reset();
      if (auto moved = moveAside(child); !moved && outcome) outcome = moved;
      continue;
    }
    Result<> done = isFolder ? lockDownTree(security, opened.get(), child, depth + 1)
                             : security.file.applyTo(opened.get());
    if (!done && outcome) outcome = done;
  }
  return outcome;
}

std::wstring randomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uint64_t value = generator();
  std::wstring text(16, L'0');
  for (wchar_t& digit : text) {
    digit = L"0123456789abcdef"[value >> 60];
    value <<= 4;
  }
  return text;
}

} // namespace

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
  Lockdown security;
  if (!security.folder || !security.file) return falha("acesso: " + lastSystemError());
  std::wstring path = pathFromUtf8(folder).wstring();
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (listedAsLink(path)) {
      if (auto moved = moveAside(path); !moved) return moved;
      continue;
    }
    Handle opened(openNoFollow(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_LIST_DIRECTORY |
                                         FILE_READ_ATTRIBUTES | SYNCHRONIZE));
    if (!opened) {
      DWORD error = GetLastError();
      if (notFound(error)) {
        if (!CreateDirectoryW(path.c_str(), security.folder.attributes()) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
          return falha("não foi possível criar " + folder + ": " + lastSystemError());
        continue; // open what was made, checking it like anything found there
      }
      // A folder closed even to Administrators is not one we made; unelevated, ours is closed
      // to us too and must stay where it is.
      if (error != ERROR_ACCESS_DENIED || !isElevated())
        return falha(folder + ": " + lastSystemError());
      if (auto moved = moveAside(path); !moved) return moved;
      continue;
    }
    if (!ours(opened.get(), true)) {
      // A link, a file, or a folder someone else made (before the first run, say) and could
      // have left anything in: set it aside, whole, and start afresh.
      opened.reset();
      if (auto moved = moveAside(path); !moved) return moved;
      continue;
    }
    return lockDownTree(security, opened.get(), path, 0);
  }
  return falha("não foi possível preparar " + folder);
}

Result<> writeFileAtomic(const std::string& path, std::string_view data) {
  OwnerOnlySecurity security(OwnerOnlySecurity::Kind::file);
  if (!security) return falha("acesso: " + lastSystemError());
  std::wstring target = pathFromUtf8(path).wstring();
  // A name of our own making, created new with our access list: nothing found at a guessable
  // name is ever opened or deleted.
  std::wstring temp;
  Handle file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    temp = target + L"." + randomSuffix() + L".tmp";
    file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  // Every failure names the file the user's data was going to: the reason alone says little.
  auto failed = [&path] { return "não foi possível gravar " + path + ": " + lastSystemError(); };
  if (!file) return falha(failed());
  bool ok = true;
  std::string error;
  while (ok && !data.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    ok = WriteFile(file.get(), data.data(), chunk, &written, nullptr);
    data.remove_prefix(written);
  }
  if (ok) ok = FlushFileBuffers(file.get());
  if (!ok) error = failed();
  file.reset();
  // Renaming over a link replaces the link itself; it never writes where one leads.
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = failed();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    return falha(error);
  }
  return {};
}

std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes) {
  Handle file(CreateFileW(pathFromUtf8(path).c_str(), GENERIC_READ, shareAll, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return std::nullopt;
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    data.append(buffer, got);
    if (data.size() > maxBytes) return std::nullopt;
  }
  return data;
}

std::FILE* openPrivateAppend(const std::string& path) {
  OwnerOnlySecurity security(OwnerOnlySecurity::Kind::file);
  if (!security) return nullptr;
  std::wstring name = pathFromUtf8(path).wstring();
  for (int attempt = 0; attempt < 4; ++attempt) {
    Handle file(CreateFileW(name.c_str(),
                            FILE_APPEND_DATA | READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file && notFound(GetLastError()))
      file.reset(CreateFileW(name.c_str(),
                             FILE_APPEND_DATA | READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, security.attributes(), CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS))
      continue; // made meanwhile: look at it again
    // Access is denied to a folder at the name, or to a file someone closed to us.
    if (!file && GetLastError() != ERROR_ACCESS_DENIED) return nullptr;
    if (!file || !ours(file.get(), false)) {
      file.reset();
      if (!moveAside(name)) return nullptr;
      continue;
    }
    int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_APPEND | _O_WRONLY | _O_BINARY);
    if (fd < 0) return nullptr;
    file.release();
    std::FILE* stream = _fdopen(fd, "ab");
    if (!stream) _close(fd);
    return stream;
  }
  return nullptr;
}

} // namespace rivanto
