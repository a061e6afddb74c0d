// A blocking HTTP/1.1 client for tests and benchmarks on loopback addresses: one request per
// connection, many requests over one kept-alive connection, and a raw connection for requests
// sent piece by piece.
#pragma once

#include <chrono>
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

// address is "host:port"; headers are sent as given (a "Host" given here replaces the address).
// status 0 means the connection failed.
Reply httpRequest(const std::string& address, const std::string& method, const std::string& target,
                  const std::map<std::string, std::string>& headers = {},
                  const std::string& body = {});

// A connection that sends exactly the bytes it is given, so a test can declare a body it never
// sends, stall halfway, or keep the connection open and idle.
class RawConnection {
public:
  explicit RawConnection(const std::string& address);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const;
  bool send(const std::string& bytes);
  // Reads one reply; status 0 when the connection ends or `wait` passes first.
  Reply read(std::chrono::milliseconds wait = std::chrono::seconds(20));
  // True when the server ends the connection within `wait`; whatever it sends first is dropped.
  bool closedByServer(std::chrono::milliseconds wait = std::chrono::seconds(20));
  void close();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace rivanto::testing
