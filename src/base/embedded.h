// The interface files compiled into the executable, served read-only.
#pragma once

#include <span>
#include <string_view>

namespace rivanto {

struct EmbeddedFile {
  std::string_view path; // relative to web/, with "/" separators
  std::string_view data;
};

// Generated at build time from the files under web/.
std::span<const EmbeddedFile> embeddedFiles();

// The file for a URL path ("/" is index.html). Paths with ".." or a backslash reach nothing.
const EmbeddedFile* findEmbedded(std::string_view urlPath);
std::string_view contentTypeFor(std::string_view path);

} // namespace rivanto
