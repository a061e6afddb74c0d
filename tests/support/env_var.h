// Sets environment variables for one test and puts the old values back afterwards.
#pragma once

#include <map>
#include <string>

namespace rivanto::testing {

// An empty value unsets the variable.
void setEnvVar(const std::string& name, const std::string& value);

class EnvVars {
public:
  EnvVars() = default;
  ~EnvVars() {
    for (const auto& [name, value] : saved_)
      setEnvVar(name, value);
  }
  EnvVars(const EnvVars&) = delete;
  EnvVars& operator=(const EnvVars&) = delete;

  void set(const std::string& name, const std::string& value);

private:
  std::map<std::string, std::string> saved_;
};

} // namespace rivanto::testing
