// Making sure the program runs elevated.
#pragma once

#include <string>
#include <vector>

namespace rivanto {

// True when the caller may go on: it is elevated, or the elevated relaunch could not start.
// False when an elevated copy was started and this process must end at once.
bool ensureAdmin(const std::vector<std::string>& args);

} // namespace rivanto
