#include "base/datadir.h"

#include <mutex>
#include <set>

#include "base/environment.h"
#include "base/filestore.h"

namespace rivanto {

namespace {

// A data folder found already there may have been made by another user to plant files the
// elevated program would trust; it is taken over once per folder and run. Keyed by folder
// because ProgramData can change within a run (each test points it at a folder of its own).
bool prepare(const std::string& base, const std::string& folder) {
  return makePrivateDirs(base) && restrictToOwner(folder) &&
         restrictToOwner(joinPath(folder, "servers"));
}

} // namespace

std::string dataDir() {
  std::string base = getEnv("ProgramData");
  if (base.empty()) base = homeDir();
  std::string folder = joinPath(base, "ZUVEL");
  static std::mutex preparedMu;
  static std::set<std::string> prepared;
  std::lock_guard lock(preparedMu);
  if (!prepared.contains(folder) && prepare(base, folder)) prepared.insert(folder);
  return folder;
}

std::string dataFile(const std::string& name) {
  return joinPath(dataDir(), name);
}

} // namespace rivanto
