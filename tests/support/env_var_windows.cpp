#include <windows.h>

#include <cstdlib>

#include "base/text.h"
#include "support/env_var.h"

namespace rivanto::testing {

void setEnvVar(const std::string& name, const std::string& value) {
  // Both copies: the C library's and the one the Win32 calls read.
  _putenv_s(name.c_str(), value.c_str());
  SetEnvironmentVariableW(toWide(name).c_str(), value.empty() ? nullptr : toWide(value).c_str());
}

} // namespace rivanto::testing
