#include "base/datadir.h"

#include <mutex>
#include <set>

#include "base/environment.h"
#include "base/filestore.h"

namespace rivanto {

std::string dataDir() {
  std::string base = getEnv("ProgramData");
  if (base.empty()) base = homeDir();
  std::string folder = joinPath(base, "ZUVEL");
  (void)makePrivateDirs(folder);
  (void)makePrivateDirs(joinPath(folder, "servers"));
  // A data folder found already there may have been made by another user to plant files the
  // elevated program would trust: lock it down once per run (not on every call, which is often).
  static std::mutex securedMu;
  static std::set<std::string> secured;
  std::lock_guard lock(securedMu);
  if (secured.insert(folder).second) (void)restrictToOwner(folder);
  return folder;
}

std::string dataFile(const std::string& name) {
  return joinPath(dataDir(), name);
}

} // namespace rivanto
