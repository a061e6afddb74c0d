/*
 * Makes the link as a symlink; false if symlink fails.
 */
#include <unistd.h>

#include "support/dir_link.h"

namespace rivanto::testing {

bool makeDirLink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

} // namespace rivanto::testing
