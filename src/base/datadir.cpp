#include "base/datadir.h"

#include "base/environment.h"
#include "base/filestore.h"

namespace rivanto {

std::string dataDir() {
  std::string base = getEnv("ProgramData");
  if (base.empty()) base = homeDir();
  std::string folder = joinPath(base, "ZUVEL");
  (void)makePrivateDirs(folder);
  (void)makePrivateDirs(joinPath(folder, "servers"));
  return folder;
}

std::string dataFile(const std::string& name) {
  return joinPath(dataDir(), name);
}

} // namespace rivanto
