/*
 * Maps a URL path to a file compiled into the program, and picks a Content-Type from a file's
 * extension. findEmbedded drops any query or fragment, turns a folder path into its index.html,
 * rejects backslashes, NULs and ".", ".." or empty segments, then scans the generated table for an
 * exact match.
 */
#include "base/embedded.h"

#include <string>

namespace rivanto {

const EmbeddedFile* findEmbedded(std::string_view urlPath) {
  std::size_t query = urlPath.find_first_of("?#");
  if (query != std::string_view::npos) urlPath = urlPath.substr(0, query);
  if (urlPath.empty() || urlPath.front() != '/') return nullptr;
  std::string path(urlPath.substr(1));
  // "/" becomes "index.html" and "/docs/" becomes "docs/index.html".
  if (path.empty() || path.back() == '/') path += "index.html";
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return nullptr;
  // The <= lets a final empty segment be checked too, so "a//b" is refused.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment == ".." || segment == "." || segment.empty()) return nullptr;
    start = end + 1;
  }
  for (const EmbeddedFile& file : embeddedFiles())
    if (file.path == path) return &file;
  return nullptr;
}

// Suffixes are compared case-sensitively, so ".HTML" falls through to plain text.
std::string_view contentTypeFor(std::string_view path) {
  auto endsWith = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (endsWith(".html")) return "text/html; charset=utf-8";
  if (endsWith(".js")) return "text/javascript; charset=utf-8";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  if (endsWith(".svg")) return "image/svg+xml";
  if (endsWith(".woff2")) return "font/woff2";
  if (endsWith(".jpg") || endsWith(".jpeg")) return "image/jpeg";
  if (endsWith(".png")) return "image/png";
  if (endsWith(".json")) return "application/json";
  return "text/plain; charset=utf-8";
}

} // namespace rivanto
