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

struct HttpConnection::Impl {
  std::string address;
  asio::io_context io;
  std::optional<beast::tcp_stream> stream;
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
    http::request<http::string_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, impl_->address);
    for (const auto& [name, value] : headers)
      request.set(name, value);
    request.body() = body;
    request.prepare_payload();
    http::write(stream, request);
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    http::read(stream, impl_->buffer, parser);
    auto& response = parser.get();
    reply.status = static_cast<int>(response.result_int());
    reply.body = response.body();
    for (const auto& field : response)
      reply.headers[std::string(field.name_string())] = std::string(field.value());
    reply.contentType = reply.headers["Content-Type"];
  } catch (const std::exception&) {
    impl_->stream.reset();
    reply.status = 0;
  }
  return reply;
}

Reply httpRequest(const std::string& address, const std::string& method, const std::string& target,
                  const std::map<std::string, std::string>& headers, const std::string& body) {
  return HttpConnection(address).request(method, target, headers, body);
}

} // namespace rivanto::testing
