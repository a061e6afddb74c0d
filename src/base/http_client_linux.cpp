// The client over Boost.Beast and OpenSSL. Every step runs asynchronously on a private
// io_context driven up to the exchange's deadline, so one time-out covers the whole exchange.
#include "base/http_client.h"

#include <limits>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/http_client_parts.h"
#include "base/resolve.h"

namespace rivanto {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// Size of the stack buffer each body read fills, so at most this many bytes reach BodyReader::take
// at a time.
constexpr std::size_t pieceSize = 16384;

// Name lookup within what is left of the exchange's time.
Result<std::vector<tcp::endpoint>> resolve(const ClientUrl& url, Clock::time_point deadline,
                                           std::chrono::milliseconds timeout) {
  // An address literal needs no lookup; isIpLiteral has already shown that make_address accepts
  // it.
  if (isIpLiteral(url.host))
    return std::vector<tcp::endpoint>{tcp::endpoint(asio::ip::make_address(url.host), url.port)};

  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // What is left of the deadline, never less than 1 ms, so a deadline already passed still hands
  // the resolver a positive time.
  auto addresses = resolveName(url.host, std::max(left, std::chrono::milliseconds(1)));
  if (!addresses)
    return falha(Clock::now() >= deadline ? timeoutMessage(url, timeout) : lookupMessage(url));
  std::vector<tcp::endpoint> found;
  for (const std::string& address : *addresses)
    found.emplace_back(asio::ip::make_address(address), url.port);
  if (found.empty()) return falha(lookupMessage(url));
  return found;
}

std::string certificateDer(X509* certificate) {
  // The first call only measures the encoding; the second writes it and advances out, while der
  // keeps the start. A failed measure yields an empty string.
  int length = i2d_X509(certificate, nullptr);
  if (length <= 0) return {};
  std::string der(static_cast<std::size_t>(length), '\0');
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(certificate, &out);
  return der;
}

// The DER of the certificate the server presented, or nothing when it sent none.
std::optional<std::string> peerCertificate(SSL* session) {
  // The returned certificate carries its own reference, hence the X509_free once its DER is
  // copied.
  X509* certificate = SSL_get_peer_certificate(session);
  if (!certificate) return std::nullopt;
  std::string der = certificateDer(certificate);
  X509_free(certificate);
  return der;
}

class Exchange {
public:
  // The deadline starts here, so name lookup, connection, TLS and the whole reply share the one
  // request.timeout.
  Exchange(const OutgoingRequest& request, ClientUrl url, const TlsCheck& check)
      : request_(request), url_(std::move(url)), check_(check),
        deadline_(Clock::now() + request.timeout) {}

  Result<IncomingReply> run() {
    auto endpoints = resolve(url_, deadline_, request_.timeout);
    if (!endpoints) return std::unexpected(endpoints.error());

    ErrorCode ec = await([&](auto handler) { asio::async_connect(socket_, *endpoints, handler); });
    if (ec) return falha(timedOut_ ? timeoutMessage(url_, request_.timeout) : connectMessage(url_));
    if (!url_.tls) return talk(socket_);

    ssl::context context(ssl::context::tls_client);
    // Nothing below TLS 1.2 is offered.
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                        ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    bool pinned = !check_.pinSha256.empty();
    if (pinned) {
      // Only the digest below decides; chain, dates and names do not count.
      context.set_verify_mode(ssl::verify_none);
    } else {
      context.set_default_verify_paths();
      context.set_verify_mode(ssl::verify_peer);
    }
    ssl::stream<tcp::socket&> stream(socket_, context);
    if (!pinned) stream.set_verify_callback(ssl::host_name_verification(url_.host));
    // SNI carries only host names, never an address literal.
    if (!isIpLiteral(url_.host) &&
        !SSL_set_tlsext_host_name(stream.native_handle(), url_.host.c_str()))
      return falha(tlsMessage(url_, "nome do servidor recusado"));

    ec = await([&](auto handler) { stream.async_handshake(ssl::stream_base::client, handler); });
    // Checked before ec, since await reports a passed deadline as an error code too.
    if (timedOut_) return falha(timeoutMessage(url_, request_.timeout));
    if (ec) {
      // Only unpinned connections verify the chain, so only they can fail as an untrusted
      // certificate.
      bool untrusted = !pinned && SSL_get_verify_result(stream.native_handle()) != X509_V_OK;
      return falha(tlsMessage(url_, untrusted ? "certificado não confiável"
                                              : "a negociação não foi concluída"));
    }
    // Checked before a single byte of the request is written: a server that fails the pin
    // never sees a header or the body.
    if (pinned) {
      auto pin = checkCertificatePin(peerCertificate(stream.native_handle()), check_.pinSha256);
      if (!pin) return std::unexpected(pin.error());
    }
    return talk(stream);
  }

  ~Exchange() {
    ErrorCode ignored;
    socket_.close(ignored);
  }

private:
  // Starts one asynchronous step and runs the io_context until its handler ran or the deadline
  // passed; past the deadline the socket is closed and the aborted step drained.
  template <class Start>
  ErrorCode await(Start start) {
    ErrorCode result = asio::error::would_block;
    bool done = false;
    // The handler writes to this frame's locals; await never returns before it has run, even on
    // time-out, where the drain below runs the aborted handler.
    start([&](ErrorCode ec, auto&&...) {
      result = ec;
      done = true;
    });
    // A previous run may have left io_ stopped; without restart it would run nothing.
    io_.restart();
    while (!done && io_.run_one_until(deadline_) > 0) {
    }
    if (done) return result;
    timedOut_ = true;
    ErrorCode ignored;
    socket_.close(ignored);
    io_.restart();
    io_.run();
    return asio::error::timed_out;
  }

  template <class Stream>
  Result<IncomingReply> talk(Stream& stream) {
    http::request<http::string_body> message;
    message.version(11);
    http::verb verb = http::string_to_verb(request_.method);
    if (verb == http::verb::unknown)
      message.method_string(request_.method);
    else
      message.method(verb);
    message.target(url_.target);
    bool defaultPort = url_.port == (url_.tls ? 443 : 80);
    std::string host = url_.host.find(':') != std::string::npos ? "[" + url_.host + "]" : url_.host;
    // The port appears in Host only when it differs from the scheme's default.
    message.set(http::field::host, defaultPort ? host : host + ":" + std::to_string(url_.port));
    for (const auto& [name, value] : request_.headers)
      message.insert(name, value);
    // Set after the caller's headers, so it replaces any Connection header they gave.
    message.set(http::field::connection, "close");
    message.body() = request_.body;
    // A POST or PUT with an empty body still sends "Content-Length: 0"; a GET without a body sends
    // none.
    if (!request_.body.empty() || verb == http::verb::post || verb == http::verb::put)
      message.content_length(request_.body.size());

    ErrorCode ec = await([&](auto handler) { http::async_write(stream, message, handler); });
    if (ec) return falha(timedOut_ ? timeoutMessage(url_, request_.timeout) : droppedMessage(url_));

    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    // The limit is kept below, where the excess is not read. (Boost 1.74 mishandles boost::none.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    parser.header_limit(64 * 1024);
    // A HEAD reply announces a body length but carries none; skip makes the parser finish after
    // the header.
    if (verb == http::verb::head) parser.skip(true);
    ec = await([&](auto handler) { http::async_read_header(stream, buffer, parser, handler); });
    if (ec) return readFailure(ec);

    IncomingReply reply;
    reply.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get())
      reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

    BodyReader body(request_, reply);
    char piece[pieceSize];
    while (!parser.is_done()) {
      parser.get().body().data = piece;
      parser.get().body().size = sizeof piece;
      ec = await([&](auto handler) { http::async_read(stream, buffer, parser, handler); });
      // need_buffer only means the piece is full, not a failure.
      if (ec == http::error::need_buffer) ec = {};
      if (ec) return readFailure(ec);
      // After the read, body().size is the unfilled rest of piece, so the bytes read are its size
      // minus that.
      auto more = body.take({piece, sizeof piece - parser.get().body().size});
      if (!more) return std::unexpected(more.error());
      // Over the limit: the loop stops and the rest of the reply is never read.
      if (!*more) break;
    }
    return reply;
  }

  Result<IncomingReply> readFailure(const ErrorCode& ec) {
    if (timedOut_) return falha(timeoutMessage(url_, request_.timeout));
    // Beast's own parse errors mean a malformed reply, except end_of_stream and partial_message,
    // which mean the connection ended early.
    if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
      return falha(badReplyMessage(url_));
    return falha(droppedMessage(url_));
  }

  // Held by reference; roundTrip builds and runs the Exchange within one call, so both outlive it.
  const OutgoingRequest& request_;
  ClientUrl url_;
  const TlsCheck& check_;
  Clock::time_point deadline_;
  asio::io_context io_;
  // Declared after io_, which must exist first to construct the socket.
  tcp::socket socket_{io_};
  bool timedOut_ = false;
};

class BeastTransport : public HttpTransport {
public:
  explicit BeastTransport(TlsCheck check) : check_(std::move(check)) {}

  Result<IncomingReply> roundTrip(const OutgoingRequest& request) override {
    // Every check that needs no network runs first; each call gets its own Exchange and only
    // check_ is kept between calls.
    auto url = prepareExchange(request, check_);
    if (!url) return std::unexpected(url.error());
    Exchange exchange(request, std::move(*url), check_);
    return exchange.run();
  }

private:
  TlsCheck check_;
};

} // namespace

std::shared_ptr<HttpTransport> newHttpTransport(TlsCheck check) {
  // Each transport owns its own copy of the TLS check.
  return std::make_shared<BeastTransport>(std::move(check));
}

} // namespace rivanto
