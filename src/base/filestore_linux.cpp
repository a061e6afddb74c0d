#include "base/filestore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rivanto {

std::string lastSystemError() {
  return std::strerror(errno);
}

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

Result<> restrictToOwner(const std::string& folder) {
  // Take the folder over too: its owner could otherwise open it up again.
  if (::chown(folder.c_str(), ::geteuid(), ::getegid()) != 0 && errno != EPERM)
    return falha(folder + ": " + lastSystemError());
  if (::chmod(folder.c_str(), 0700) != 0) return falha(folder + ": " + lastSystemError());
  return {};
}

static Result<> writeAll(int fd, std::string_view data) {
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

Result<> writeFileAtomic(const std::string& path, std::string_view data) {
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return falha("open " + temp + ": " + lastSystemError());
  ::fchmod(fd, 0600); // a left-over .tmp of another mode must not pass its mode on
  Result<> written = writeAll(fd, data);
  if (written && ::fsync(fd) != 0) written = falha(lastSystemError());
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    auto error = falha("rename " + path + ": " + lastSystemError());
    ::unlink(temp.c_str());
    return error;
  }
  return {};
}

std::FILE* openPrivateAppend(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) ::close(fd);
  return file;
}

} // namespace rivanto
