// The data folder: "ZUVEL" inside ProgramData, or inside the home folder when that is unset.
#pragma once

#include <string>

namespace rivanto {

// Every call also makes sure the "servers" sub-folder exists (owner-only), ignoring failures.
std::string dataDir();
// A file inside the data folder.
std::string dataFile(const std::string& name);

} // namespace rivanto
