// The client over WinHTTP, used synchronously. The whole exchange has one deadline: before each
// blocking call WinHTTP's time-outs are set to the time left, and the deadline is checked again
// between reads.
#include "base/http_client.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>

#include "base/http_client_parts.h"
#include "base/text.h"

namespace rivanto {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t pieceSize = 16384;

// Closes a WinHTTP handle at the end of its scope unless it was closed already.
class Internet {
public:
  explicit Internet(HINTERNET handle = nullptr) : handle_(handle) {}
  ~Internet() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;

  HINTERNET get() const { return handle_; }
  void reset(HINTERNET handle) {
    if (handle_) WinHttpCloseHandle(handle_);
    handle_ = handle;
  }
  explicit operator bool() const { return handle_ != nullptr; }
  void forget() { handle_ = nullptr; }

private:
  HINTERNET handle_;
};

// The DER of the certificate the server presented, or nothing when there is none.
std::optional<std::string> serverCertificate(HINTERNET request) {
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof(certificate);
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
      !certificate)
    return std::nullopt;
  std::string der(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                  certificate->cbCertEncoded);
  CertFreeCertificateContext(certificate);
  return der;
}

// What the status callback learns while WinHttpSendRequest runs.
struct PinCheck {
  std::string pin;
  bool checked = false;
  bool closedRequest = false;
  std::optional<Erro> failure;
};

// Runs after the TLS handshake and before the request goes out. Windows stops the request when
// its handle is closed here, so a server that fails the pin receives no header and no body.
void CALLBACK onSendingRequest(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  if (status != WINHTTP_CALLBACK_STATUS_SENDING_REQUEST || context == 0) return;
  auto* check = reinterpret_cast<PinCheck*>(context);
  if (check->checked) return;
  check->checked = true;
  auto matches = checkCertificatePin(serverCertificate(request), check->pin);
  if (matches) return;
  check->failure = matches.error();
  WinHttpCloseHandle(request);
  check->closedRequest = true;
}

class WinHttpExchange {
public:
  WinHttpExchange(const OutgoingRequest& request, ClientUrl url, const TlsCheck& check)
      : request_(request), url_(std::move(url)), deadline_(Clock::now() + request.timeout) {
    pin_.pin = check.pinSha256;
  }

  ~WinHttpExchange() {
    if (pin_.closedRequest) handle_.forget();
  }

  Result<IncomingReply> run() {
    session_.reset(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) return failure(GetLastError());
    connection_.reset(WinHttpConnect(session_.get(), toWide(url_.host).c_str(), url_.port, 0));
    if (!connection_) return failure(GetLastError());

    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (url_.tls) flags |= WINHTTP_FLAG_SECURE;
    handle_.reset(WinHttpOpenRequest(connection_.get(), toWide(request_.method).c_str(),
                                     toWide(url_.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!handle_) return failure(GetLastError());
    HINTERNET request = handle_.get();

    // As on Linux: no redirect followed, no cookie, no sign-in on the caller's behalf, and one
    // connection per exchange.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                     WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled));

    bool pinned = !pin_.pin.empty();
    if (pinned) {
      // Only the digest decides; chain, dates and names do not count.
      DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                     SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
      if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &ignore, sizeof(ignore)))
        return failure(GetLastError());
      if (WinHttpSetStatusCallback(request, onSendingRequest, WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                                   0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return failure(GetLastError());
    }

    if (!request_.headers.empty()) {
      std::wstring headers;
      for (const auto& [name, value] : request_.headers)
        headers += toWide(name) + L": " + toWide(value) + L"\r\n";
      if (!WinHttpAddRequestHeaders(request, headers.c_str(), static_cast<DWORD>(-1),
                                    WINHTTP_ADDREQ_FLAG_ADD))
        return failure(GetLastError());
    }

    if (!setTimeouts(request)) return timedOut();
    auto bodySize = static_cast<DWORD>(request_.body.size());
    void* body = bodySize ? const_cast<char*>(request_.body.data()) : WINHTTP_NO_REQUEST_DATA;
    BOOL sent = WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize,
                                   bodySize, reinterpret_cast<DWORD_PTR>(&pin_));
    DWORD sendError = sent ? ERROR_SUCCESS : GetLastError();
    if (pin_.failure) return std::unexpected(*pin_.failure);
    if (!sent) return failure(sendError);
    if (pinned && !pin_.checked) {
      // A WinHTTP that never reported the moment before sending: the reply is still refused.
      auto matches = checkCertificatePin(serverCertificate(request), pin_.pin);
      if (!matches) return std::unexpected(matches.error());
    }

    if (!setTimeouts(request)) return timedOut();
    if (!WinHttpReceiveResponse(request, nullptr)) return failure(GetLastError());

    IncomingReply reply;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return falha(badReplyMessage(url_));
    reply.status = static_cast<int>(status);
    reply.headers = headersOf(request);

    BodyReader reader(request_, reply);
    char piece[pieceSize];
    while (true) {
      if (!setTimeouts(request)) return timedOut();
      DWORD got = 0;
      if (!WinHttpReadData(request, piece, sizeof piece, &got)) return failure(GetLastError());
      if (got == 0) break;
      auto more = reader.take({piece, got});
      if (!more) return std::unexpected(more.error());
      if (!*more) break;
    }
    return reply;
  }

private:
  // Gives every WinHTTP wait the time left; false once none is.
  bool setTimeouts(HINTERNET request) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return false;
    int ms = static_cast<int>(std::min<long long>(left.count(), 0x7fffffff)); // 0 would be "never"
    WinHttpSetTimeouts(request, ms, ms, ms, ms);
    // The wait for the reply's head has a time-out of its own (and Wine reads that head inside
    // WinHttpSendRequest already).
    DWORD response = static_cast<DWORD>(ms);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response, sizeof(response));
    return true;
  }

  std::unexpected<Erro> timedOut() const {
    return std::unexpected(Erro{timeoutMessage(url_, request_.timeout)});
  }

  std::unexpected<Erro> failure(DWORD code) const {
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return timedOut();
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return std::unexpected(Erro{lookupMessage(url_)});
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return std::unexpected(Erro{connectMessage(url_)});
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return std::unexpected(Erro{droppedMessage(url_)});
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return std::unexpected(Erro{badReplyMessage(url_)});
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      return std::unexpected(Erro{tlsMessage(url_, "certificado não confiável")});
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return std::unexpected(Erro{tlsMessage(url_, "a negociação não foi concluída")});
    default:
      return std::unexpected(Erro{"falha na conexão com " + url_.authority() + " (erro " +
                                  std::to_string(code) + ")"});
    }
  }

  // The reply's header lines after the status line, as the server wrote them.
  static HeaderList headersOf(HINTERNET request) {
    HeaderList headers;
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return headers;
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
      return headers;
    raw.resize(size / sizeof(wchar_t));
    auto lines = splitLines(fromWide(raw));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      auto colon = lines[i].find(':');
      if (colon == std::string::npos) continue;
      headers.emplace_back(std::string(trimSpace(std::string_view(lines[i]).substr(0, colon))),
                           std::string(trimSpace(std::string_view(lines[i]).substr(colon + 1))));
    }
    return headers;
  }

  const OutgoingRequest& request_;
  ClientUrl url_;
  Clock::time_point deadline_;
  PinCheck pin_;
  // Closed in reverse order: request, connection, session.
  Internet session_;
  Internet connection_;
  Internet handle_;
};

class WinHttpTransport : public HttpTransport {
public:
  explicit WinHttpTransport(TlsCheck check) : check_(std::move(check)) {}

  Result<IncomingReply> roundTrip(const OutgoingRequest& request) override {
    auto url = prepareExchange(request, check_);
    if (!url) return std::unexpected(url.error());
    WinHttpExchange exchange(request, std::move(*url), check_);
    return exchange.run();
  }

private:
  TlsCheck check_;
};

} // namespace

std::shared_ptr<HttpTransport> newHttpTransport(TlsCheck check) {
  return std::make_shared<WinHttpTransport>(std::move(check));
}

} // namespace rivanto
