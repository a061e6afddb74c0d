// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "base/filestore.h"

namespace rivanto::testing {

class TempDir {
public:
  TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    path_ = base / ("rivanto-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path() const { return pathToUtf8(path_); }

private:
  std::filesystem::path path_;
};

} // namespace rivanto::testing
