// Where the test build put argv_echo, the small program that prints its arguments.
#pragma once

#include <string>

#include "base/environment.h"
#include "base/filestore.h"

namespace rivanto::testing {

inline std::string argvEchoPath() {
  auto folder = pathFromUtf8(ownExecutablePath()).parent_path();
  std::string echo = pathToUtf8(folder / "argv_echo");
  return fileExists(echo) ? echo : echo + ".exe";
}

} // namespace rivanto::testing
