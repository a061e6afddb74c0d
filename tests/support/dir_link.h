// Makes a link to a folder for tests of code that must never follow one: a symlink on Linux, a
// junction on Windows. Returns false when the system (such as an older Wine) cannot make one.
#pragma once

#include <string>

namespace rivanto::testing {

bool makeDirLink(const std::string& target, const std::string& link);

} // namespace rivanto::testing
