/*
 * Converts UTF-8 text to and from filesystem paths and builds the timestamped names given to
 * entries moved aside.
 */
#include "base/filestore.h"

#include <chrono>
#include <system_error>

#include "base/clock.h"

namespace rivanto {

namespace {
constexpr std::string_view movedMarker = ".movido-";
} // namespace

std::filesystem::path pathFromUtf8(std::string_view utf8) {
  // Going through u8string makes the bytes read as UTF-8 whatever the narrow code page is.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(pathFromUtf8(path), ec);
}

std::string movedAsideName(const std::string& name, int attempt) {
  LocalTime now = localTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &now.fields);
  std::string aside = name;
  aside.append(movedMarker).append(stamp);
  // Attempt 0 adds no suffix and attempt 1 adds "-2", giving "name.movido-STAMP-2".
  if (attempt > 0) aside.append(1, '-').append(std::to_string(attempt + 1));
  return aside;
}

bool isMovedAsideName(std::string_view name) {
  // A name holding the marker anywhere counts.
  return name.find(movedMarker) != std::string_view::npos;
}

} // namespace rivanto
