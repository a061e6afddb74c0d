/*
 * Splits a request target into its path and its query values, matches exact paths to routes with a
 * fallback and a built-in 404, and serves embedded files. The router's match returns a reference
 * that stays valid as long as the router, or for the whole program in the 404 case. Embedded pages
 * get no-cache and a content security policy that names the build's image store.
 */
#include "base/http_server.h"

#include "base/embedded.h"
#include "base/text.h"
#include "build_settings.h"

namespace rivanto {

std::string HttpRequest::header(std::string_view name) const {
  return headerValue(headers, name);
}

std::string HttpRequest::path() const {
  // With no '?', find gives npos and substr keeps the whole target.
  return target.substr(0, target.find('?'));
}

// Returns -1 for any non-hex character, so unescapeQuery keeps a malformed '%' as it is.
static int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static std::string unescapeQuery(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // '+' turns into a space first, so "a%2Bb+c" decodes to "a+b c"; "%zz" stays literal.
    if (text[i] == '+')
      out.push_back(' ');
    else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
             hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else
      out.push_back(text[i]);
  }
  return out;
}

std::string HttpRequest::query(std::string_view name) const {
  std::size_t mark = target.find('?');
  if (mark == std::string::npos) return {};
  std::string_view rest = std::string_view(target).substr(mark + 1);
  while (!rest.empty()) {
    std::size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    std::size_t eq = pair.find('=');
    // The first pair whose unescaped name matches wins. For "?a=1&b&a=2", a gives "1" and b gives
    // "", the same as an absent name.
    if (unescapeQuery(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? "" : unescapeQuery(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

void HttpRouter::route(std::string path, HttpRoute route) {
  routes_.emplace_back(std::move(path), std::move(route));
}

void HttpRouter::fallback(HttpRoute route) {
  fallback_ = std::move(route);
}

const HttpRoute& HttpRouter::match(std::string_view path) const {
  // Only exact paths match, and among duplicates the first one registered wins.
  for (const auto& [routePath, route] : routes_)
    if (routePath == path) return route;
  if (fallback_) return *fallback_;
  // Static, so the returned reference never dangles.
  static const HttpRoute notFound{[](const HttpRequest&) {
    return HttpResponse{404, "text/plain; charset=utf-8", "404 page not found\n", {}};
  }};
  return notFound;
}

HttpResponse serveEmbeddedFile(const HttpRequest& request) {
  const EmbeddedFile* file = findEmbedded(request.path());
  if (!file) return HttpResponse{404, "text/plain; charset=utf-8", "404 page not found\n", {}};
  HttpResponse response;
  response.contentType = std::string(contentTypeFor(file->path));
  // A HEAD reply keeps the content type and headers but has an empty body.
  if (request.method != "HEAD") {
    response.body = std::string(file->data);
    // The page learns the image store's address from the build, as the policy below does.
    if (file->path == "index.html") {
      static constexpr std::string_view marker = "@IMAGENS@";
      // Only the first marker is replaced.
      if (std::size_t at = response.body.find(marker); at != std::string::npos)
        response.body.replace(at, marker.size(), build::imageHost);
    }
  }
  response.headers.emplace_back("Cache-Control", "no-cache");
  // The page loads nothing but its own files and the covers of the public image store, and no
  // other site may frame it (a frame could trick clicks out of the user on an elevated program).
  static const std::string policy =
      std::string("default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; "
                  "connect-src 'self'; img-src 'self' ") +
      build::imageHost + "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  response.headers.emplace_back("Content-Security-Policy", policy);
  return response;
}

} // namespace rivanto
