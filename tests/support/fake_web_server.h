// The loopback web server of tests/fakes/tls_server.py, which CTest starts before the unit tests:
// its ports and its certificate's SHA-256, read from the file RIVANTO_FAKE_WEB_SERVER names.
#pragma once

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/environment.h"
#include "base/http_client.h"
#include "base/json.h"

namespace rivanto::testing {

// What the fake server's /bytes?n=N sends: "0123456789" repeated, cut at N bytes.
inline std::string fakeBytes(std::size_t n) {
  std::string out;
  while (out.size() < n)
    out += "0123456789";
  out.resize(n);
  return out;
}

struct FakeWebServer {
  int tlsPort = 0;
  int httpPort = 0;
  std::string sha256; // of the certificate's DER, lower case

  std::string tlsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort) + path;
  }
  std::string plainUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(httpPort) + path;
  }

  // How many requests carrying "tag=TAG" in their query reached the server, or -1 when the
  // server could not be asked.
  int requestsTagged(const std::string& tag) const {
    OutgoingRequest request;
    request.url = plainUrl("/count?tag=" + tag);
    auto reply = newHttpTransport()->roundTrip(request);
    if (!reply || reply->status != 200) return -1;
    int count = -1;
    readMember(decodeLenient(reply->body), "count", count);
    return count;
  }
};

// A tag no other request of this run carries.
inline std::string freshTag() {
  static std::atomic<int> next = 0;
  return "t" + std::to_string(ownProcessId()) + "-" + std::to_string(next++);
}

inline constexpr const char* fakeWebServerHelp =
    "the fake web server is not running: run the unit tests through ctest (the fixture "
    "fake_web_server starts it), or start it by hand with `python3 tests/fakes/tls_server.py "
    "start /tmp/fake.json` and set RIVANTO_FAKE_WEB_SERVER=/tmp/fake.json";

// The running server, or nothing when the variable is unset or its file unreadable.
inline std::optional<FakeWebServer> fakeWebServer() {
  std::string path = getEnv("RIVANTO_FAKE_WEB_SERVER");
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  Json info = decodeLenient(text.str());
  FakeWebServer server;
  if (!readMember(info, "tlsPort", server.tlsPort) ||
      !readMember(info, "httpPort", server.httpPort) || !readMember(info, "sha256", server.sha256))
    return std::nullopt;
  return server;
}

} // namespace rivanto::testing
