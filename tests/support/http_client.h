// A blocking HTTP/1.1 client for tests: one request per connection to a loopback address.
#pragma once

#include <map>
#include <string>

namespace rivanto::testing {

struct Reply {
  int status = 0;
  std::string contentType;
  std::string body;
  std::map<std::string, std::string> headers;
};

// address is "host:port"; headers are sent as given. status 0 means the connection failed.
Reply httpRequest(const std::string& address, const std::string& method, const std::string& target,
                  const std::map<std::string, std::string>& headers = {},
                  const std::string& body = {});

} // namespace rivanto::testing
