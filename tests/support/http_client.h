// A blocking HTTP/1.1 client for tests and benchmarks on loopback addresses: one request per
// connection, or many requests over one kept-alive connection.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace rivanto::testing {

struct Reply {
  int status = 0;
  std::string contentType;
  std::string body;
  std::map<std::string, std::string> headers;
};

// One connection kept open across requests, as a browser polling the interface keeps it.
class HttpConnection {
public:
  // address is "host:port"; a failed connection makes every request answer status 0.
  explicit HttpConnection(const std::string& address);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Headers are sent as given. Status 0 means the connection failed or was closed.
  Reply request(const std::string& method, const std::string& target,
                const std::map<std::string, std::string>& headers = {},
                const std::string& body = {});

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// address is "host:port"; headers are sent as given. status 0 means the connection failed.
Reply httpRequest(const std::string& address, const std::string& method, const std::string& target,
                  const std::map<std::string, std::string>& headers = {},
                  const std::string& body = {});

} // namespace rivanto::testing
