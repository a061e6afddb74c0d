/*
 * A blocking HTTP/1.1 client over Boost.Beast. HttpConnection keeps one TCP stream and read buffer
 * across requests and drops the stream at the first failure; httpRequest uses a single-request
 * HttpConnection. RawConnection drives asynchronous reads on its own io_context with a timer, so
 * each read ends by its deadline. Both turn replies into Reply through replyOf, and status 0 marks
 * failure.
 */
#include "support/http_client.h"

#include <optional>
#include <utility> // Boost 1.74 needs it before asio under C++23

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace rivanto::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// A repeated header name keeps its last value; contentType takes the exact spelling Content-Type,
// and is empty when the reply has none.
Reply replyOf(const http::response<http::string_body>& response) {
  Reply reply;
  reply.status = static_cast<int>(response.result_int());
  reply.body = response.body();
  for (const auto& field : response)
    reply.headers[std::string(field.name_string())] = std::string(field.value());
  reply.contentType = reply.headers["Content-Type"];
  return reply;
}

} // namespace

struct HttpConnection::Impl {
  std::string address;
  asio::io_context io;
  std::optional<beast::tcp_stream> stream;
  // buffer lasts across requests, keeping bytes read past one reply for the next.
  beast::flat_buffer buffer;
};

HttpConnection::HttpConnection(const std::string& address) : impl_(std::make_unique<Impl>()) {
  impl_->address = address;
  try {
    auto colon = address.rfind(':');
    asio::ip::tcp::endpoint endpoint(
        asio::ip::make_address(address.substr(0, colon)),
        static_cast<unsigned short>(std::stoi(address.substr(colon + 1))));
    impl_->stream.emplace(impl_->io);
    impl_->stream->expires_after(std::chrono::seconds(60));
    impl_->stream->connect(endpoint);
  } catch (const std::exception&) {
    impl_->stream.reset();
  }
}

HttpConnection::~HttpConnection() {
  if (!impl_->stream) return;
  beast::error_code ignored;
  impl_->stream->socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
}

Reply HttpConnection::request(const std::string& method, const std::string& target,
                              const std::map<std::string, std::string>& headers,
                              const std::string& body) {
  Reply reply;
  if (!impl_->stream) return reply;
  try {
    auto& stream = *impl_->stream;
    stream.expires_after(std::chrono::seconds(60));
    // Version 11 is HTTP/1.1; Host is set first so a Host among the caller's headers replaces it.
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, impl_->address);
    for (const auto& [name, value] : headers)
      request.set(name, value);
    request.body() = body;
    request.prepare_payload();
    http::write(stream, request);
    http::response_parser<http::string_body> parser;
    // Bodies over 64 MiB (64 << 20 bytes) fail the parse.
    parser.body_limit(64u << 20);
    http::read(stream, impl_->buffer, parser);
    reply = replyOf(parser.get());
  } catch (const std::exception&) {
    // Dropping the stream makes this and every later request on the connection answer status 0.
    impl_->stream.reset();
    reply.status = 0;
  }
  return reply;
}

Reply httpRequest(const std::string& address, const std::string& method, const std::string& target,
                  const std::map<std::string, std::string>& headers, const std::string& body) {
  return HttpConnection(address).request(method, target, headers, body);
}

namespace {

asio::ip::tcp::endpoint endpointOf(const std::string& address) {
  auto colon = address.rfind(':');
  return {asio::ip::make_address(address.substr(0, colon)),
          static_cast<unsigned short>(std::stoi(address.substr(colon + 1)))};
}

} // namespace

struct RawConnection::Impl {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  beast::flat_buffer buffer;

  // Runs the operation started on the socket until it ends or `wait` passes (then cancelled).
  template <class Start>
  beast::error_code runFor(std::chrono::milliseconds wait, Start start) {
    // Starts as timed_out for a run that never completes the operation.
    beast::error_code result = asio::error::timed_out;
    bool done = false;
    asio::steady_timer timer(io, wait);
    start([&](beast::error_code ec, std::size_t) {
      done = true;
      result = ec;
      timer.cancel();
    });
    timer.async_wait([&](beast::error_code) {
      if (!done) {
        beast::error_code ignored;
        // The deadline passed first: cancelling ends the operation with operation_aborted, which
        // the return reports as timed_out.
        socket.cancel(ignored);
      }
    });
    // restart clears the stopped state the previous run left, or run would return at once.
    io.restart();
    io.run();
    return done && result != asio::error::operation_aborted ? result : asio::error::timed_out;
  }
};

RawConnection::RawConnection(const std::string& address) : impl_(std::make_unique<Impl>()) {
  beast::error_code ec;
  impl_->socket.connect(endpointOf(address), ec);
  // A failed connect closes the socket, so connected() answers false.
  if (ec) close();
}

RawConnection::~RawConnection() {
  close();
}

bool RawConnection::connected() const {
  return impl_->socket.is_open();
}

bool RawConnection::send(const std::string& bytes) {
  beast::error_code ec;
  asio::write(impl_->socket, asio::buffer(bytes), ec);
  return !ec;
}

Reply RawConnection::read(std::chrono::milliseconds wait) {
  http::response_parser<http::string_body> parser;
  parser.body_limit(64u << 20);
  auto ec = impl_->runFor(wait, [&](auto done) {
    http::async_read(impl_->socket, impl_->buffer, parser, std::move(done));
  });
  // A timeout, end of stream or parse error all give status 0.
  if (ec) return Reply{};
  return replyOf(parser.get());
}

bool RawConnection::closedByServer(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  char scratch[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Each pass reads and drops up to 4096 bytes within the time left; data keeps the loop going,
    // a timeout answers false, and end of stream or reset answers true.
    auto ec = impl_->runFor(left, [&](auto done) {
      impl_->socket.async_read_some(asio::buffer(scratch), std::move(done));
    });
    if (ec == asio::error::timed_out) return false;
    if (ec) return true; // end of stream or reset
  }
}

void RawConnection::close() {
  beast::error_code ignored;
  impl_->socket.close(ignored);
}

} // namespace rivanto::testing
