/*
 * Remembers a variable's value before changing it, for EnvVars' destructor.
 */
#include "support/env_var.h"

#include "base/environment.h"

namespace rivanto::testing {

void EnvVars::set(const std::string& name, const std::string& value) {
  // Only the first set of a name saves, so repeated sets still restore the original value.
  if (!saved_.contains(name)) saved_[name] = getEnv(name);
  setEnvVar(name, value);
}

} // namespace rivanto::testing
