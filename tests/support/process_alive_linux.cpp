#include "support/process_alive.h"

#include <string>

#include "base/filestore.h"

namespace rivanto::testing {

bool processRunning(unsigned long pid) {
  auto stat = readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return false;
  // The state letter follows the name, which is in parentheses and may itself hold any byte.
  auto close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return false;
  char state = (*stat)[close + 2];
  return state != 'Z' && state != 'X';
}

} // namespace rivanto::testing
