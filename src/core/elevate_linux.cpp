#include "core/elevate.h"

namespace rivanto {

// There is no consent prompt to relaunch through on Linux: an unprivileged copy simply goes on,
// and the parts that need root say so themselves.
bool ensureAdmin(const std::vector<std::string>&) {
  return true;
}

} // namespace rivanto
