/*
 * Sets the variable through the C library, or unsets it when the value is empty.
 */
#include <cstdlib>

#include "support/env_var.h"

namespace rivanto::testing {

void setEnvVar(const std::string& name, const std::string& value) {
  if (value.empty())
    unsetenv(name.c_str());
  else
    setenv(name.c_str(), value.c_str(), 1);
}

} // namespace rivanto::testing
