#include "base/filestore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <utility>
#include <vector>

namespace rivanto {

std::string lastSystemError() {
  return std::strerror(errno);
}

namespace {

// Closes the descriptor it holds; errno is kept across the close so error texts stay right.
class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      int saved = errno;
      ::close(fd_);
      errno = saved;
    }
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

private:
  int fd_;
};

// How deep the lock-down looks into the data folder; it holds a couple of levels.
constexpr int maxDepth = 16;

struct Place {
  std::string folder; // where the name lives
  std::string name;
};

Place split(const std::string& path) {
  std::filesystem::path full = pathFromUtf8(path);
  std::string folder = pathToUtf8(full.parent_path());
  return {folder.empty() ? "." : folder, pathToUtf8(full.filename())};
}

// The folder a name lives in, opened as a folder. The folders above the data folder (ProgramData,
// the home folder) belong to the system and are taken as they are.
Fd openFolder(const std::string& folder) {
  return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Renames what is at name (a link itself, never what it leads to) to a free name beside it.
Result<> moveAsideAt(int folder, const std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string aside = movedAsideName(name, attempt);
    if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return {}; // gone meanwhile: nothing left to set aside
    if (errno != EINVAL) return falha("não foi possível mover " + name + ": " + lastSystemError());
    // A file system without no-replace renames: the folder is ours, so look, then rename.
    struct stat taken {};
    if (::fstatat(folder, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (::renameat(folder, name.c_str(), folder, aside.c_str()) == 0) return {};
    return falha("não foi possível mover " + name + ": " + lastSystemError());
  }
  return falha("não foi possível mover " + name);
}

// Whether an opened entry is plainly ours: the expected kind, our owner, and (files) its only
// name, since a second name could belong to a file someone else can still reach.
bool ours(const struct stat& info, bool folder) {
  if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)) return false;
  if (info.st_uid != ::geteuid()) return false;
  return folder || info.st_nlink == 1;
}

std::vector<std::string> entriesOf(int folder) {
  std::vector<std::string> names;
  int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(listing);
  return names;
}

// Takes the opened folder over and everything under it: ours is made owner-only, anything else is
// moved aside. Every entry is looked at without following it and changed through its own
// descriptor, so nothing a link leads to is touched.
Result<> lockDownTree(int folder, int depth) {
  // Take the folder itself over too: its owner could otherwise open it up again.
  if (::fchown(folder, ::geteuid(), ::getegid()) != 0 && errno != EPERM)
    return falha("chown: " + lastSystemError());
  if (::fchmod(folder, 0700) != 0) return falha("chmod: " + lastSystemError());
  if (depth >= maxDepth) return {};
  Result<> outcome;
  for (const std::string& name : entriesOf(folder)) {
    if (isMovedAsideName(name)) continue; // set aside earlier: never used again
    struct stat listed {};
    if (::fstatat(folder, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool isFolder = S_ISDIR(listed.st_mode);
    Fd entry;
    // Only real files and folders are opened (a device or pipe is never opened at all).
    if (isFolder || S_ISREG(listed.st_mode))
      entry.reset(::openat(folder, name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY |
                               (isFolder ? O_DIRECTORY : 0)));
    struct stat info {};
    if (!entry || ::fstat(entry.get(), &info) != 0 || !ours(info, isFolder)) {
      entry.reset();
      if (auto moved = moveAsideAt(folder, name); !moved && outcome) outcome = moved;
      continue;
    }
    Result<> done = isFolder ? lockDownTree(entry.get(), depth + 1)
                             : (::fchmod(entry.get(), 0600) == 0
                                    ? Result<>{}
                                    : falha("chmod " + name + ": " + lastSystemError()));
    if (!done && outcome) outcome = done;
  }
  return outcome;
}

Result<> writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return falha(lastSystemError());
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string randomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

} // namespace

Result<> makePrivateDirs(const std::string& path) {
  std::filesystem::path target = pathFromUtf8(path);
  std::filesystem::path partial;
  for (const auto& part : target) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return falha("não foi possível criar " + pathToUtf8(partial) + ": " + lastSystemError());
  }
  return {};
}

Result<> restrictToOwner(const std::string& path) {
  Place place = split(path);
  Fd parent = openFolder(place.folder);
  if (!parent) return falha(place.folder + ": " + lastSystemError());
  for (int attempt = 0; attempt < 4; ++attempt) {
    Fd folder(::openat(parent.get(), place.name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
      if (errno == ENOENT) {
        if (::mkdirat(parent.get(), place.name.c_str(), 0700) != 0 && errno != EEXIST)
          return falha("não foi possível criar " + path + ": " + lastSystemError());
        continue; // open what was made, checking it like anything found there
      }
      if (errno != ELOOP && errno != ENOTDIR) return falha(path + ": " + lastSystemError());
      // A link or a file at the folder's name: set it aside, never follow it.
      if (auto moved = moveAsideAt(parent.get(), place.name); !moved) return moved;
      continue;
    }
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0) return falha(path + ": " + lastSystemError());
    if (!ours(info, true)) {
      // Someone else made it (before the first run, say) and could have left anything in it.
      folder.reset();
      if (auto moved = moveAsideAt(parent.get(), place.name); !moved) return moved;
      continue;
    }
    return lockDownTree(folder.get(), 0);
  }
  return falha("não foi possível preparar " + path);
}

Result<> writeFileAtomic(const std::string& path, std::string_view data) {
  Place place = split(path);
  Fd folder = openFolder(place.folder);
  if (!folder) return falha("não foi possível abrir " + place.folder + ": " + lastSystemError());
  // A name of our own making, created new: nothing found at a guessable name is ever opened.
  std::string temp;
  Fd file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    temp = place.name + "." + randomSuffix() + ".tmp";
    file.reset(::openat(folder.get(), temp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file && errno != EEXIST) break;
  }
  // Every failure names the file the user's data was going to: the reason alone says little.
  auto failed = [&path](std::string reason) {
    return falha("não foi possível gravar " + path + ": " + reason);
  };
  if (!file) return failed(lastSystemError());
  Result<> written = ::fchmod(file.get(), 0600) == 0 ? Result<>{} : failed(lastSystemError());
  if (written) written = writeAll(file.get(), data);
  if (!written) written = failed(written.error().mensagem);
  if (written && ::fsync(file.get()) != 0) written = failed(lastSystemError());
  if (written && ::close(file.release()) != 0) written = failed(lastSystemError());
  file.reset();
  // The rename replaces a link at the name itself; it never writes where one leads.
  if (written && ::renameat(folder.get(), temp.c_str(), folder.get(), place.name.c_str()) != 0)
    written = failed(lastSystemError());
  if (!written) {
    ::unlinkat(folder.get(), temp.c_str(), 0);
    return written;
  }
  // The rename itself is only lasting once the folder is flushed too.
  if (::fsync(folder.get()) != 0) return failed(lastSystemError());
  return {};
}

std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes) {
  Fd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > maxBytes) return std::nullopt;
  }
  return data;
}

std::FILE* openPrivateAppend(const std::string& path) {
  Place place = split(path);
  Fd folder = openFolder(place.folder);
  if (!folder) return nullptr;
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Non-blocking so that a pipe planted at the name cannot stall the open.
    Fd file(::openat(folder.get(), place.name.c_str(),
                     O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file && errno == ENOENT)
      file.reset(::openat(folder.get(), place.name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file && errno == EEXIST) continue; // made meanwhile: look at it again
    if (!file && errno != ELOOP && errno != EISDIR && errno != ENXIO) return nullptr;
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !ours(info, false)) {
      file.reset();
      if (!moveAsideAt(folder.get(), place.name)) return nullptr;
      continue;
    }
    if (::fchmod(file.get(), 0600) != 0) return nullptr;
    ::fcntl(file.get(), F_SETFL, O_WRONLY | O_APPEND);
    std::FILE* stream = ::fdopen(file.get(), "a");
    if (stream) file.release();
    return stream;
  }
  return nullptr;
}

} // namespace rivanto
