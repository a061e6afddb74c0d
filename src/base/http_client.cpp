/*
 * Platform-independent pieces of the HTTP client that every transport uses: URL parsing into host,
 * port, target and TLS flag, validation of the method and headers, the certificate pin comparison,
 * the cap on how much reply body is kept, and the Portuguese error texts a transport returns. A
 * transport calls prepareExchange before touching the network, so a bad URL, a bad header or a pin
 * on a plain-HTTP URL fails without a connection. It then feeds each body piece it reads through a
 * BodyReader, and builds its failure messages with the *Message helpers.
 */
#include "base/http_client.h"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

#include "base/crypto.h"
#include "base/http_client_parts.h"
#include "base/text.h"

namespace rivanto {

std::string IncomingReply::header(std::string_view name) const {
  return headerValue(headers, name);
}

std::string IncomingReply::statusLine() const {
  // For a code reasonPhrase does not know, the phrase is empty and the line ends in the blank,
  // e.g. "599 ".
  std::string line = std::to_string(status);
  line += ' ';
  line += reasonPhrase(status);
  return line;
}

std::string_view reasonPhrase(int status) {
  switch (status) {
  case 100:
    return "Continue";
  case 101:
    return "Switching Protocols";
  case 200:
    return "OK";
  case 201:
    return "Created";
  case 202:
    return "Accepted";
  case 203:
    return "Non-Authoritative Information";
  case 204:
    return "No Content";
  case 205:
    return "Reset Content";
  case 206:
    return "Partial Content";
  case 300:
    return "Multiple Choices";
  case 301:
    return "Moved Permanently";
  case 302:
    return "Found";
  case 303:
    return "See Other";
  case 304:
    return "Not Modified";
  case 305:
    return "Use Proxy";
  case 307:
    return "Temporary Redirect";
  case 308:
    return "Permanent Redirect";
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 402:
    return "Payment Required";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 405:
    return "Method Not Allowed";
  case 406:
    return "Not Acceptable";
  case 407:
    return "Proxy Authentication Required";
  case 408:
    return "Request Timeout";
  case 409:
    return "Conflict";
  case 410:
    return "Gone";
  case 411:
    return "Length Required";
  case 412:
    return "Precondition Failed";
  case 413:
    return "Content Too Large";
  case 414:
    return "URI Too Long";
  case 415:
    return "Unsupported Media Type";
  case 416:
    return "Range Not Satisfiable";
  case 417:
    return "Expectation Failed";
  case 421:
    return "Misdirected Request";
  case 422:
    return "Unprocessable Content";
  case 426:
    return "Upgrade Required";
  case 428:
    return "Precondition Required";
  case 429:
    return "Too Many Requests";
  case 431:
    return "Request Header Fields Too Large";
  case 451:
    return "Unavailable For Legal Reasons";
  case 500:
    return "Internal Server Error";
  case 501:
    return "Not Implemented";
  case 502:
    return "Bad Gateway";
  case 503:
    return "Service Unavailable";
  case 504:
    return "Gateway Timeout";
  case 505:
    return "HTTP Version Not Supported";
  case 511:
    return "Network Authentication Required";
  default:
    return {};
  }
}

Result<> checkCertificatePin(const std::optional<std::string>& serverCertificateDer,
                             std::string_view pinSha256) {
  if (!serverCertificateDer) return falha("registro sem certificado");
  // Only the pin is lowercased, so a pin in any case compares equal to the hex digest text.
  if (sha256Hex(*serverCertificateDer) != toLowerAscii(pinSha256))
    return falha("o certificado do registro não confere");
  return {};
}

std::string ClientUrl::authority() const {
  // A host containing ':' can only be an IPv6 literal (parseClientUrl strips the brackets), so
  // they are restored here: host "::1", port 443 gives "[::1]:443".
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

bool isIpLiteral(const std::string& host) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

Result<ClientUrl> parseClientUrl(std::string_view url) {
  auto invalid = [&] { return falha("endereço inválido: " + std::string(url)); };
  // Control characters, blanks and DEL are refused anywhere in the URL, before any part is split
  // out.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return invalid();

  ClientUrl parsed;
  std::string_view rest;
  std::string lower = toLowerAscii(url.substr(0, 8));
  if (lower.starts_with("https://")) {
    parsed.tls = true;
    parsed.port = 443;
    rest = url.substr(8);
  } else if (lower.starts_with("http://")) {
    parsed.port = 80;
    rest = url.substr(7);
  } else {
    return invalid();
  }

  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view target = end == std::string_view::npos ? "" : rest.substr(end);
  // Userinfo ("user@host") is never accepted.
  if (authority.find('@') != std::string_view::npos) return invalid();
  target = target.substr(0, target.find('#'));
  if (target.empty() || target.front() != '/') parsed.target.push_back('/');
  parsed.target.append(target);

  std::string_view port;
  if (authority.starts_with("[")) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return invalid();
    // The stored host drops the brackets; it must then parse as an IPv6 address or the URL is
    // refused.
    parsed.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return invalid();
      port = after.substr(1);
    }
    boost::system::error_code ec;
    boost::asio::ip::make_address_v6(parsed.host, ec);
    if (ec) return invalid();
  } else {
    std::size_t colon = authority.find(':');
    parsed.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (parsed.host.empty()) return invalid();
  // An unbracketed authority such as "h:" has a colon but an empty port and is refused; "a:b:c"
  // reaches the digit check with port "b:c" and is refused there.
  if (authority.find(':') != std::string_view::npos && !authority.starts_with("[")) {
    if (port.empty()) return invalid();
  }
  if (!port.empty()) {
    // Refusing more than five digits keeps the accumulation below from overflowing; "99999" passes
    // this test and then fails the 65535 bound.
    if (port.size() > 5) return invalid();
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return invalid();
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return invalid();
    parsed.port = static_cast<std::uint16_t>(value);
  }
  return parsed;
}

namespace {

bool isToken(std::string_view text) {
  // The token characters of HTTP: digits, letters and the listed symbols; an empty method or
  // header name is refused.
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

} // namespace

Result<bool> BodyReader::take(std::string_view piece) {
  // kept_ never exceeds bodyLimit, so the subtraction cannot wrap. With limit 10, kept_ 8 and a
  // 5-byte piece, 2 bytes are kept, overLimit is set and false tells the caller to stop reading.
  std::size_t take = std::min(piece.size(), request_.bodyLimit - kept_);
  if (take > 0) {
    if (request_.onBody) {
      // An error from onBody ends the exchange with that error; the bytes it was given are still
      // not counted in kept_.
      auto accepted = request_.onBody(piece.substr(0, take));
      if (!accepted) return std::unexpected(accepted.error());
    } else {
      reply_.body.append(piece.substr(0, take));
    }
    kept_ += take;
  }
  if (take < piece.size()) {
    reply_.overLimit = true; // the rest is never read
    return false;
  }
  return true;
}

Result<> checkRequestFields(const std::string& method, const HeaderList& headers) {
  if (!isToken(method)) return falha("método HTTP inválido: " + method);
  for (const auto& [name, value] : headers) {
    if (!isToken(name)) return falha("cabeçalho HTTP inválido: " + name);
    // The explicit length 3 makes the NUL part of the searched set; without it the literal would
    // stop at that NUL.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return falha("valor inválido no cabeçalho HTTP " + name);
  }
  return {};
}

Result<ClientUrl> prepareExchange(const OutgoingRequest& request, const TlsCheck& check) {
  auto url = parseClientUrl(request.url);
  if (!url) return url;
  auto fields = checkRequestFields(request.method, request.headers);
  if (!fields) return std::unexpected(fields.error());
  // A pin can only be checked over TLS, so a pinned plain-HTTP URL fails as if the server had sent
  // no certificate.
  if (!check.pinSha256.empty() && !url->tls) {
    auto pin = checkCertificatePin(std::nullopt, check.pinSha256);
    return std::unexpected(pin.error());
  }
  return url;
}

std::string timeoutMessage(const ClientUrl& url, std::chrono::milliseconds timeout) {
  auto ms = timeout.count();
  std::string seconds = std::to_string(ms / 1000);
  if (ms % 1000) {
    // Adding 1000 pads the milliseconds to three digits before trailing zeros are dropped: 1500 ms
    // gives "1,5 s", 1005 ms gives "1,005 s", 15000 ms gives "15 s".
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0')
      fraction.pop_back();
    seconds += "," + fraction; // Brazilian decimal comma
  }
  return url.authority() + " não respondeu em " + seconds + " s";
}

std::string connectMessage(const ClientUrl& url) {
  return "não foi possível conectar a " + url.authority();
}

std::string lookupMessage(const ClientUrl& url) {
  return "não foi possível encontrar o endereço de " + url.host;
}

std::string tlsMessage(const ClientUrl& url, std::string_view reason) {
  return "falha de TLS com " + url.authority() + ": " + std::string(reason);
}

std::string droppedMessage(const ClientUrl& url) {
  return "a conexão com " + url.authority() + " caiu antes da resposta completa";
}

std::string badReplyMessage(const ClientUrl& url) {
  return "resposta inválida de " + url.authority();
}

std::string joinUrl(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

} // namespace rivanto
