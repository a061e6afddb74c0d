// Points the data folder (ProgramData) at a fresh temporary folder for one test.
#pragma once

#include <cstdlib>
#include <string>

#include "base/environment.h"
#include "support/temp_dir.h"

namespace rivanto::testing {

// Points ProgramData at a fresh TempDir for the object's lifetime and puts the earlier value back
// on destruction.
class DataDir {
public:
  // dir_ is declared before saved_, so it already exists when the body calls setVar.
  DataDir() : saved_(getEnv("ProgramData")) { setVar(dir_.path()); }
  ~DataDir() { setVar(saved_); }
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;

  std::string root() const { return dir_.path(); }
  std::string zuvel() const { return joinPath(dir_.path(), "ZUVEL"); }

private:
  static void setVar(const std::string& value) {
#ifdef _WIN32
    _putenv_s("ProgramData", value.c_str());
#else
    // An empty value unsets the variable on Linux.
    if (value.empty())
      unsetenv("ProgramData");
    else
      setenv("ProgramData", value.c_str(), 1);
#endif
  }
  TempDir dir_;
  std::string saved_;
};

} // namespace rivanto::testing
