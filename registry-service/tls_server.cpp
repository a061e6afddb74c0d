#include "tls_server.h"

#include <atomic>
#include <limits>
#include <optional>
#include <thread>
#include <utility> // Boost 1.74 needs it before asio under C++23

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "base/log.h"
#include "base/private_socket.h"
#include "replies.h"

namespace rivanto::registro {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
// From the connection (or the end of the previous answer) to the whole request read, and for
// sending an answer: a client that stalls is dropped.
constexpr std::chrono::seconds prazo{15};
constexpr std::size_t maxConexoes = 256;
constexpr std::size_t tarefas = 8;
constexpr std::size_t limiteDoCabecalho = 16 * 1024;
} // namespace

struct ServidorTls::Impl {
  // Connections still queued in io when it goes touch this: declared before io.
  std::atomic<std::size_t> conexoes = 0;
  const Servico* servico = nullptr;
  ssl::context tls{ssl::context::tls_server}; // outlives the connections io still holds
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
  asio::thread_pool pool{tarefas};
  std::thread ioThread;

  void accept();
};

namespace {

class Conexao : public std::enable_shared_from_this<Conexao> {
public:
  Conexao(tcp::socket socket, ServidorTls::Impl& server)
      : stream_(std::move(socket), server.tls), server_(server) {
    ++server_.conexoes;
  }
  ~Conexao() { --server_.conexoes; }

  void start() {
    beast::get_lowest_layer(stream_).expires_after(prazo);
    stream_.async_handshake(ssl::stream_base::server,
                            [self = shared_from_this()](beast::error_code ec) {
                              if (ec) return self->close();
                              self->readHeader();
                            });
  }

private:
  void readHeader() {
    parser_.emplace();
    parser_->header_limit(limiteDoCabecalho);
    // The route, known once the header is read, sets the body limit.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    beast::get_lowest_layer(stream_).expires_after(prazo);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void onHeader(beast::error_code ec) {
    if (ec) return close();
    const auto& message = parser_->get();
    request_ = HttpRequest{};
    request_.method = std::string(message.method_string());
    request_.target = std::string(message.target());
    for (const auto& field : message)
      request_.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    keepAlive_ = message.keep_alive();
    logLine_ = request_.method + " " + request_.path(); // the request itself goes to the pool
    limit_ = server_.servico->rotas().match(request_.path()).bodyLimit;
    if (auto length = parser_->content_length(); length && *length > limit_)
      return refuse(bodyTooLarge(limit_));
    parser_->body_limit(limit_); // a chunked body is counted as it comes
    if (parser_->is_done()) return dispatch();
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuse(bodyTooLarge(limit_));
    if (ec) return close();
    dispatch();
  }

  void dispatch() {
    request_.body = std::move(parser_->release().body());
    // The answer may wait on relays; it gets a deadline of its own for sending.
    beast::get_lowest_layer(stream_).expires_never();
    asio::post(server_.pool, [self = shared_from_this(), request = std::move(request_)] {
      HttpResponse response = self->server_.servico->atender(request);
      asio::post(self->stream_.get_executor(),
                 [self, response = std::move(response)]() mutable { self->reply(response); });
    });
  }

  // Answers without reading the body, so the connection cannot carry another request.
  void refuse(HttpResponse response) {
    keepAlive_ = false;
    reply(response);
  }

  void reply(const HttpResponse& response) {
    // One line per request; never a key or a body.
    logf("%s %d", logLine_.c_str(), response.status);
    auto message = std::make_shared<http::response<http::string_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(response.status));
    message->set(http::field::content_type, response.contentType);
    for (const auto& [name, value] : response.headers)
      message->set(name, value);
    message->body() = response.body;
    message->keep_alive(keepAlive_);
    message->prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(prazo);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (self->keepAlive_) return self->readHeader();
                        self->shutdown();
                      });
  }

  void shutdown() {
    beast::get_lowest_layer(stream_).expires_after(prazo);
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->close(); });
  }

  void close() {
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  ServidorTls::Impl& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpRequest request_;
  std::string logLine_;
  std::size_t limit_ = limiteComum;
  bool keepAlive_ = false;
};

} // namespace

void ServidorTls::Impl::accept() {
  acceptPrivate(acceptor, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      // Over the cap the socket just closes: the client tries again later.
      if (conexoes < maxConexoes) std::make_shared<Conexao>(std::move(socket), *this)->start();
      return accept();
    }
    // Out of descriptors or the like: try again a little later rather than spin.
    retry.expires_after(std::chrono::milliseconds(100));
    retry.async_wait([this](beast::error_code ec) {
      if (!ec) accept();
    });
  });
}

Result<std::unique_ptr<ServidorTls>> ServidorTls::abrir(const std::string& host,
                                                        unsigned short port,
                                                        const IdentidadeTls& identidade,
                                                        const Servico& servico) {
  auto impl = std::make_unique<Impl>();
  impl->servico = &servico;
  beast::error_code ec;
  impl->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                            ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                            ssl::context::no_tlsv1_1,
                        ec);
  if (!ec) impl->tls.use_certificate_chain(asio::buffer(identidade.certificadoPem), ec);
  if (!ec) impl->tls.use_private_key(asio::buffer(identidade.chavePem), ssl::context::pem, ec);
  if (ec) return falha("identidade TLS: " + ec.message());

  auto address = asio::ip::make_address(host, ec);
  if (ec) return falha("endereço inválido: " + host);
  tcp::endpoint endpoint(address, port);
  openPrivate(impl->acceptor, endpoint, ec);
  if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return falha(host + ": " + ec.message());

  impl->accept();
  impl->ioThread = std::thread([impl = impl.get()] {
    // A fault in one connection's code must not end the service: log it and go on serving.
    for (;;) {
      try {
        impl->io.run();
        return;
      } catch (const std::exception& e) {
        logf("erro no servidor: %s", e.what());
      }
    }
  });
  return std::unique_ptr<ServidorTls>(new ServidorTls(std::move(impl)));
}

ServidorTls::ServidorTls(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ServidorTls::~ServidorTls() {
  // The network stops first, so no new answer starts; answers still running then finish, and
  // their replies go nowhere.
  impl_->io.stop();
  if (impl_->ioThread.joinable()) impl_->ioThread.join();
  impl_->pool.join();
}

unsigned short ServidorTls::porta() const {
  beast::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

} // namespace rivanto::registro
