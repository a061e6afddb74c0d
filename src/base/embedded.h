// Files compiled into the executable: the interface, served read-only, and the WireGuard
// installer folder.
#pragma once

#include <span>
#include <string_view>

namespace rivanto {

struct EmbeddedFile {
  std::string_view path; // relative to its table's root, with "/" separators
  std::string_view data;
};

// Generated at build time from the files under web/.
std::span<const EmbeddedFile> embeddedFiles();
// Generated at build time from the files under wireguard/ (paths start with "wireguard/").
std::span<const EmbeddedFile> embeddedWireGuardFiles();

// The file for a URL path ("/" is index.html). Paths with ".." or a backslash reach nothing.
const EmbeddedFile* findEmbedded(std::string_view urlPath);
std::string_view contentTypeFor(std::string_view path);

} // namespace rivanto
