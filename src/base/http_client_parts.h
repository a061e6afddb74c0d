// What both transports of the HTTP client share: the split URL and the wording of their errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/erro.h"
#include "base/http_client.h"

namespace rivanto {

struct ClientUrl {
  bool tls = false;
  std::string host; // without brackets for IPv6
  std::uint16_t port = 0;
  std::string target; // path and query; "/" when the URL has none
  // "host:port" as the error texts show it (IPv6 in brackets).
  std::string authority() const;
};

// Splits "http://" or "https://", host, optional ":port", then the path. Refuses user info, a
// fragment-only or empty host, a bad port and any blank or control character.
Result<ClientUrl> parseClientUrl(std::string_view url);

// What both transports check before connecting: the URL, the method and headers, and that a
// pinned transport is never asked for plain HTTP (a server without a certificate fails the pin).
Result<ClientUrl> prepareExchange(const OutgoingRequest& request, const TlsCheck& check);

// Whether the host is an IP literal (no name lookup, no SNI).
bool isIpLiteral(const std::string& host);

// Takes the reply body piece by piece as the transport reads it: at most request.bodyLimit bytes
// in all go to request.onBody or into reply.body; past that, reply.overLimit is set.
class BodyReader {
public:
  BodyReader(const OutgoingRequest& request, IncomingReply& reply)
      : request_(request), reply_(reply) {}
  // True while more should be read; the error of onBody ends the exchange.
  Result<bool> take(std::string_view piece);

private:
  const OutgoingRequest& request_;
  IncomingReply& reply_;
  std::size_t kept_ = 0;
};

// Refuses a method or header name that is not an HTTP token and a header value with a line break
// or NUL, so no caller's value can add a header or a second request of its own.
Result<> checkRequestFields(const std::string& method,
                            const std::vector<std::pair<std::string, std::string>>& headers);

// The error texts of the transports.
std::string timeoutMessage(const ClientUrl& url, std::chrono::milliseconds timeout);
std::string connectMessage(const ClientUrl& url);
std::string lookupMessage(const ClientUrl& url);
std::string tlsMessage(const ClientUrl& url, std::string_view reason);
std::string droppedMessage(const ClientUrl& url);
std::string badReplyMessage(const ClientUrl& url);

} // namespace rivanto
