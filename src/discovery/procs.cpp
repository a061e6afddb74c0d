/*
 * Takes the command line up to its first NUL and keeps what follows the last / or \, falling back
 * to comm when that is empty.
 */
#include "discovery/procs.h"

namespace rivanto {

std::string processNameFromCmdline(const std::string& cmdline, const std::string& comm) {
  std::string first = cmdline.substr(0, cmdline.find('\0'));
  std::size_t cut = first.find_last_of("/\\");
  std::string name = cut == std::string::npos ? first : first.substr(cut + 1);
  return name.empty() ? comm : name;
}

} // namespace rivanto
