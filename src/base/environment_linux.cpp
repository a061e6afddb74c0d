#include "base/environment.h"

#include <cstdlib>
#include <pwd.h>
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
  if (const passwd* entry = getpwuid(getuid())) return entry->pw_dir;
  return "/";
}

std::string ownExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

unsigned long ownProcessId() { return static_cast<unsigned long>(getpid()); }

bool isElevated() { return geteuid() == 0; }

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

} // namespace rivanto
