// The loopback HTTP server: a plain interface over Boost.Beast, which only http_server.cpp sees.
// It answers only requests addressed to its own host name and port, settles each route's gate
// and body limit from the header before reading any body, puts one deadline on the whole
// request, caps open connections and runs handlers on a bounded pool of threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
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
// Sees the request before its body is read (the body is still empty): a reply refuses the
// request at once and the body is never read; nothing lets it through. Runs on the server's
// network thread, so it must be quick.
using HttpGate = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

inline constexpr std::size_t defaultBodyLimit = 65536;

// A handler with what the server enforces before calling it.
struct HttpRoute {
  HttpHandler handler;
  HttpGate gate = {};
  // A longer body (declared or sent) is answered 413 without being read.
  std::size_t bodyLimit = defaultBodyLimit;
};

// Exact-path routes over a fallback (the interface files).
class HttpRouter {
public:
  void route(std::string path, HttpRoute route);
  void route(std::string path, HttpHandler handler) {
    route(std::move(path), HttpRoute{std::move(handler)});
  }
  void fallback(HttpRoute route);
  void fallback(HttpHandler handler) { fallback(HttpRoute{std::move(handler)}); }
  // The route for a path: the exact match, else the fallback, else the not-found reply.
  const HttpRoute& match(std::string_view path) const;

private:
  std::vector<std::pair<std::string, HttpRoute>> routes_;
  std::optional<HttpRoute> fallback_;
};

class HttpServer {
public:
  struct Options {
    // From the first byte awaited to the end of the body. It also bounds the wait for the next
    // request on a kept-alive connection and the sending of a reply.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
    // Connections beyond this get 503. A browser keeps at most six per host; the window and a
    // fallback browser together stay far below.
    std::size_t maxConnections = 32;
    // Threads that run handlers (started as needed, then kept). Each connection has at most one
    // request in the pool, so the queue is bounded by maxConnections. A browser has at most six
    // requests in flight per host; the window and a fallback browser together twelve. Sixteen
    // threads leave room for the once-a-second state polls even while slow handlers (bringing
    // a tunnel up takes seconds) occupy every connection those two can open.
    std::size_t maxWorkers = 16;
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
  void serve(HttpRouter router);
  // Every path to one handler, with the default body limit.
  void serve(HttpHandler handler);
  // Closes the listener and every connection at once. Handlers still running finish on their
  // own and their replies go nowhere; the destructor waits for them.
  void close();

  struct Impl;

private:
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Serves the embedded interface files; anything else is the ordinary not-found reply.
HttpResponse serveEmbeddedFile(const HttpRequest& request);

} // namespace rivanto
