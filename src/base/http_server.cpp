// The only translation unit that includes Boost.Asio and Boost.Beast for serving.
#include "base/http_server.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace rivanto {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class Session;

struct HttpServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  Options options;
  HttpHandler handler;
  std::thread ioThread;
  std::mutex mu;
  std::vector<std::weak_ptr<Session>> sessions;
  std::condition_variable handlersDone;
  int runningHandlers = 0;
  bool closed = false;

  void accept();
  void runHandler(std::shared_ptr<Session> session, HttpRequest request);
};

class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, HttpServer::Impl& server)
      : stream_(std::move(socket)), server_(server) {}

  void readHeader() {
    parser_.emplace();
    parser_->body_limit(server_.options.maxBody);
    // Browsers send every cookie set for 127.0.0.1, whatever the port: allow generous headers.
    parser_->header_limit(256 * 1024);
    stream_.expires_after(server_.options.headerTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  void reply(HttpResponse response) {
    auto message = std::make_shared<http::response<http::string_body>>();
    message->version(11);
    message->result(static_cast<unsigned>(response.status));
    message->set(http::field::content_type, response.contentType);
    for (auto& [name, value] : response.headers)
      message->set(name, value);
    message->body() = std::move(response.body);
    message->keep_alive(keepAlive_);
    message->prepare_payload();
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                        if (ec || !self->keepAlive_) return self->close();
                        self->readHeader();
                      });
  }

private:
  void onHeader(beast::error_code ec) {
    if (ec) return close();
    // Only the header has a time-out; the body may take as long as it needs.
    stream_.expires_never();
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      keepAlive_ = false;
      return reply(HttpResponse{413, "text/plain; charset=utf-8", "corpo grande demais\n", {}});
    }
    if (ec) return close();
    auto message = parser_->release();
    keepAlive_ = message.keep_alive();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.body = std::move(message.body());
    for (const auto& field : message)
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    server_.runHandler(shared_from_this(), std::move(request));
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpServer::Impl& server_;
  bool keepAlive_ = false;
  friend struct HttpServer::Impl;

public:
  asio::any_io_executor executor() { return stream_.get_executor(); }
};

void HttpServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      return accept();
    }
    auto session = std::make_shared<Session>(std::move(socket), *this);
    {
      std::lock_guard lock(mu);
      std::erase_if(sessions, [](const auto& weak) { return weak.expired(); });
      sessions.push_back(session);
    }
    session->readHeader();
    accept();
  });
}

void HttpServer::Impl::runHandler(std::shared_ptr<Session> session, HttpRequest request) {
  {
    std::lock_guard lock(mu);
    if (closed) return;
    ++runningHandlers;
  }
  std::thread([this, session, request = std::move(request)]() mutable {
    HttpResponse response = handler(request);
    asio::post(session->executor(), [session, response = std::move(response)]() mutable {
      session->reply(std::move(response));
    });
    std::lock_guard lock(mu);
    if (--runningHandlers == 0) handlersDone.notify_all();
  }).detach();
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<HttpServer>> HttpServer::listen(const std::string& host, unsigned short port,
                                                       Options options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  beast::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (ec) return falha(ec.message());
  tcp::endpoint endpoint(address, port);
  impl->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return falha(ec.message());
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::~HttpServer() {
  close();
  // Handlers still running use this server's state: let them finish before it goes.
  std::unique_lock lock(impl_->mu);
  impl_->handlersDone.wait(lock, [&] { return impl_->runningHandlers == 0; });
}

std::string HttpServer::address() const {
  beast::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  if (ec) return {};
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

void HttpServer::serve(HttpHandler handler) {
  impl_->handler = std::move(handler);
  impl_->accept();
  impl_->ioThread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

void HttpServer::close() {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.mu);
    if (impl.closed) return;
    impl.closed = true;
  }
  if (impl.ioThread.joinable()) {
    std::promise<void> done;
    asio::post(impl.io, [&impl, &done] {
      beast::error_code ignored;
      impl.acceptor.close(ignored);
      std::lock_guard lock(impl.mu);
      for (auto& weak : impl.sessions)
        if (auto session = weak.lock()) session->close();
      done.set_value();
    });
    done.get_future().wait();
    impl.io.stop();
    impl.ioThread.join();
  } else {
    beast::error_code ignored;
    impl.acceptor.close(ignored);
  }
}

} // namespace rivanto
