/*
 * Reads variables with getenv, falls back to the password database for the home folder and user
 * name, reads the executable path from /proc/self/exe, and searches PATH for an executable regular
 * file.
 */
#include "base/environment.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace rivanto {

std::string getEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

std::string homeDir() {
  std::string home = getEnv("HOME");
  if (!home.empty()) return home;
  // HOME unset or empty: the real user's password entry, else "/".
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_dir;
  return "/";
}

std::string ownExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::vector<std::string> commandLineArgs(int argc, char** argv) {
  // With argc 0 both ends are argv, giving an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

unsigned long ownProcessId() {
  return static_cast<unsigned long>(getpid());
}

std::string nomeDoUsuario() {
  // Under sudo the invoking user's name wins over root's.
  std::string quem = getEnv("SUDO_USER");
  if (!quem.empty()) return quem;
  if (const passwd* entry = getpwuid(geteuid())) return entry->pw_name;
  return {};
}

bool isElevated() {
  return geteuid() == 0;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string findOnPath(const std::string& name) {
  // A name holding a slash is a path, not a PATH lookup, and gets an empty result.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  std::string path = getEnv("PATH");
  std::size_t start = 0;
  // The <= also visits the empty piece after a trailing ':'.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries are skipped, so the current folder is never searched.
    if (folder.empty() || folder[0] != '/') continue;
    std::string candidate = joinPath(folder, name);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

std::string systemTool(const std::string& name) {
  return joinPath("/usr/bin", name);
}

} // namespace rivanto
