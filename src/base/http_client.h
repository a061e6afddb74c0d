// The one HTTP client for every call to a host outside this PC (the registry, downloads, outside
// services). One request per exchange; the whole exchange has one time-out; the reply body is
// read up to a limit; no proxy is ever taken from the environment. Windows sends through WinHTTP,
// Linux through Beast over OpenSSL.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/erro.h"

namespace rivanto {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct OutgoingRequest {
  std::string method = "GET";
  // "http://" or "https://", a host (name, IPv4 or bracketed IPv6), an optional port, then the
  // path and query.
  std::string url;
  // Sent as given; the client adds only Host, Content-Length and "Connection: close". A line
  // break in a value is refused, never sent.
  HeaderList headers;
  std::string body;
  // The whole exchange: name lookup, connection, TLS, sending, and reading the whole reply.
  std::chrono::milliseconds timeout = std::chrono::seconds(15);
  // At most this many bytes of the reply body are read.
  std::size_t bodyLimit = 262144;
  // When set, the reply body goes here piece by piece instead of into IncomingReply::body (a
  // download written to a file); an error it returns ends the exchange with that error.
  std::function<Result<>(std::string_view)> onBody;
};

struct IncomingReply {
  int status = 0;
  HeaderList headers; // as received
  std::string body;
  // The server sent more than bodyLimit bytes: body holds the first bodyLimit of them and the
  // rest was never read.
  bool overLimit = false;

  // The first header of that name, compared without case; empty when absent.
  std::string header(std::string_view name) const;
  // The status line as the program shows it: the code, a blank and the standard reason phrase
  // ("500 Internal Server Error"), whatever phrase the server wrote.
  std::string statusLine() const;
};

// How the server is recognised.
struct TlsCheck {
  // Empty: the ordinary verification (a chain to the system's trusted roots and the host name).
  // Otherwise 64 hexadecimal digits in any case: the ordinary verification is off and the SHA-256
  // of the DER bytes of the server's own certificate must equal them; nothing else about the
  // certificate counts.
  std::string pinSha256;
};

// Sends one request and returns the reply, or the transport's failure (no connection, name
// lookup, TLS, time-out, a refused certificate). A reply with any status is a success here.
class HttpTransport {
public:
  virtual ~HttpTransport() = default;
  virtual Result<IncomingReply> roundTrip(const OutgoingRequest& request) = 0;
};

// A new transport of the real network for this TLS check; nothing is shared between transports.
std::shared_ptr<HttpTransport> newHttpTransport(TlsCheck check = {});

// The pin check alone: `serverCertificateDer` is the DER of the first certificate the server
// sent, or nothing when it sent none. Fails with "registro sem certificado" or
// "o certificado do registro não confere".
Result<> checkCertificatePin(const std::optional<std::string>& serverCertificateDer,
                             std::string_view pinSha256);

// A service's base URL without its trailing slashes, followed by the path.
std::string joinUrl(std::string_view base, std::string_view path);

// The standard reason phrase of a status code ("Not Found"); empty for an unknown code.
std::string_view reasonPhrase(int status);

} // namespace rivanto
