// The data folder: "ZUVEL" inside ProgramData, or inside the home folder when that is unset.
#pragma once

#include <string>

namespace rivanto {

// The first call for a folder in a run makes it ours (see restrictToOwner: whatever someone else
// planted there is moved aside, the whole tree is locked down) and makes sure "servers" exists;
// later calls only name it, touching no disk. A failed preparation is tried again next call.
std::string dataDir();
// A file inside the data folder.
std::string dataFile(const std::string& name);

} // namespace rivanto
