// The loopback HTTP server: a plain interface over Boost.Beast, which only http_server.cpp sees.
// Every request runs its handler on a thread of its own, so a slow handler (bringing a tunnel up)
// never holds up the once-a-second state polls.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/erro.h"

namespace rivanto {

struct HttpRequest {
  std::string method;
  std::string target; // path with its query
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // The header's value, the empty string when it is missing; names compare without case.
  std::string header(std::string_view name) const;
  std::string path() const; // target without the query
  std::string query(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
public:
  struct Options {
    std::chrono::seconds headerTimeout{10};
    std::size_t maxBody = 8u << 20;
  };

  // Binds and listens; port 0 lets the system choose.
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& host, unsigned short port,
                                                    Options options);
  static Result<std::unique_ptr<HttpServer>> listen(const std::string& host, unsigned short port) {
    return listen(host, port, Options{});
  }
  ~HttpServer();

  // "127.0.0.1:port" as actually bound.
  std::string address() const;
  // Starts answering requests in the background; returns at once.
  void serve(HttpHandler handler);
  // Closes the listener and every connection at once. Handlers still running finish on their
  // own and their replies go nowhere; the destructor waits for them.
  void close();

  struct Impl;

private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Exact-path routes over a fallback (the interface files).
class HttpRouter {
public:
  void route(std::string path, HttpHandler handler);
  void fallback(HttpHandler handler);
  HttpResponse operator()(const HttpRequest& request) const;

private:
  std::vector<std::pair<std::string, HttpHandler>> routes_;
  HttpHandler fallback_;
};

// Serves the embedded interface files; anything else is the ordinary not-found reply.
HttpResponse serveEmbeddedFile(const HttpRequest& request);

} // namespace rivanto
