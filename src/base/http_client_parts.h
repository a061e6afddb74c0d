// What both transports of the HTTP client share: the split URL and the wording of their errors.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/erro.h"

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

// Whether the host is an IP literal (no name lookup, no SNI).
bool isIpLiteral(const std::string& host);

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
