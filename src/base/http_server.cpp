// With private_socket_*.cpp, the only translation units that include Boost.Asio and Beast for
// serving.
#include "base/http_server.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "base/log.h"
#include "base/private_socket.h"
#include "base/text.h"

namespace rivanto {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

HttpResponse plainText(int status, std::string body) {
  return HttpResponse{status, "text/plain; charset=utf-8", std::move(body), {}};
}

HttpResponse forbidden() {
  return plainText(403, "proibido\n");
}

HttpResponse bodyTooLong(std::size_t limit) {
  return plainText(413, "corpo do pedido grande demais (limite de " + std::to_string(limit) +
                            " bytes)\n");
}

HttpResponse internalError() {
  return plainText(500, "erro interno\n");
}

// What a client may still send after a reply that ends its connection is read and dropped, up to
// this much, so that closing does not reset the connection and lose the reply in flight.
constexpr std::size_t drainLimit = 1u << 20;

class Session;

struct Job {
  std::shared_ptr<Session> session;
  HttpRequest request;
  const HttpRoute* route = nullptr;
};

} // namespace

struct HttpServer::Impl {
  // Sessions still queued in io when it goes touch the counters: declared before io.
  std::atomic<std::size_t> connections = 0; // open connections being served
  std::atomic<std::size_t> turnedAway = 0;  // connections being answered 503

  std::mutex mu;
  std::condition_variable wake;
  std::deque<Job> queue;
  std::vector<std::thread> workers;
  std::size_t idleWorkers = 0;
  bool closed = false;
  bool stopping = false;

  Options options;
  HttpRouter router;
  std::vector<std::string> ownHosts; // the Host values this server answers

  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
  std::thread ioThread;
  std::vector<std::weak_ptr<Session>> sessions; // guarded by mu

  void accept();
  void welcome(tcp::socket socket);
  void dispatch(Job job);
  void work();
  bool ownHost(std::string_view host) const {
    for (const auto& own : ownHosts)
      if (equalsIgnoreCaseAscii(host, own)) return true;
    return false;
  }
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
  Session(tcp::socket socket, HttpServer::Impl& server, bool served)
      : stream_(std::move(socket)), server_(server), served_(served) {
    ++(served_ ? server_.connections : server_.turnedAway);
  }
  ~Session() { --(served_ ? server_.connections : server_.turnedAway); }

  void start() { readHeader(); }

  void turnAway() {
    keepAlive_ = false;
    reply(plainText(503, "servidor ocupado, tente de novo\n"));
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
    stream_.expires_after(server_.options.requestTimeout);
    http::async_write(stream_, *message,
                      [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (!self->keepAlive_) return self->finish();
                        self->readHeader();
                      });
  }

  asio::any_io_executor executor() { return stream_.get_executor(); }

private:
  void readHeader() {
    parser_.emplace();
    // Browsers send every cookie set for 127.0.0.1, whatever the port: allow generous headers.
    parser_->header_limit(256 * 1024);
    // The route, known once the header is read, sets the limit. (Not boost::none: this Beast
    // compares a declared length against it as greater than any limit.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    // One deadline for the whole request, header and body.
    stream_.expires_after(server_.options.requestTimeout);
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
    // Another name that resolves here (DNS rebinding) would make this a page's own origin.
    if (!server_.ownHost(request_.header("Host"))) return refuse(forbidden());
    route_ = &server_.router.match(request_.path());
    if (route_->gate) {
      std::optional<HttpResponse> refusal;
      try {
        refusal = route_->gate(request_);
      } catch (...) {
        logf("erro ao examinar o pedido %s", request_.path().c_str());
        refusal = internalError();
      }
      if (refusal) return refuse(std::move(*refusal));
    }
    if (auto length = parser_->content_length(); length && *length > route_->bodyLimit)
      return refuse(bodyTooLong(route_->bodyLimit));
    parser_->body_limit(route_->bodyLimit); // a chunked body is counted as it comes
    if (parser_->is_done()) return dispatch();
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return refuse(bodyTooLong(route_->bodyLimit));
    if (ec) return close();
    dispatch();
  }

  void dispatch() {
    request_.body = std::move(parser_->release().body());
    // The handler may take longer than the deadline; the reply gets a deadline of its own.
    stream_.expires_never();
    server_.dispatch(Job{shared_from_this(), std::move(request_), route_});
  }

  // Answers without reading the body: the connection cannot carry another request after it.
  void refuse(HttpResponse response) {
    keepAlive_ = false;
    reply(std::move(response));
  }

  // Ends the connection after its last reply without losing it: what the client still sends
  // (a body never read) is read and dropped until it closes, within a deadline and a limit.
  void finish() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(server_.options.requestTimeout);
    drain();
  }

  void drain() {
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, std::size_t read) {
                              self->drained_ += read;
                              if (ec || self->drained_ > drainLimit) return self->close();
                              self->drain();
                            });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  HttpServer::Impl& server_;
  bool served_;
  bool keepAlive_ = false;
  HttpRequest request_;
  const HttpRoute* route_ = nullptr;
  std::size_t drained_ = 0;
};

} // namespace

void HttpServer::Impl::accept() {
  acceptPrivate(acceptor, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      welcome(std::move(socket));
      return accept();
    }
    // Out of descriptors or the like: try again a little later rather than spin.
    retry.expires_after(std::chrono::milliseconds(100));
    retry.async_wait([this](beast::error_code ec) {
      if (!ec) accept();
    });
  });
}

void HttpServer::Impl::welcome(tcp::socket socket) {
  // Only the io thread opens sessions, so the counts cannot grow between check and start.
  bool full = connections >= options.maxConnections;
  if (full && turnedAway >= options.maxConnections) return; // the socket closes here
  auto session = std::make_shared<Session>(std::move(socket), *this, !full);
  {
    std::lock_guard lock(mu);
    std::erase_if(sessions, [](const auto& weak) { return weak.expired(); });
    sessions.push_back(session);
  }
  if (full)
    session->turnAway();
  else
    session->start();
}

void HttpServer::Impl::dispatch(Job job) {
  std::unique_lock lock(mu);
  if (closed) return;
  queue.push_back(std::move(job));
  if (queue.size() > idleWorkers && workers.size() < options.maxWorkers) {
    try {
      workers.emplace_back([this] { work(); });
    } catch (const std::exception&) {
      Job failed = std::move(queue.back());
      queue.pop_back();
      lock.unlock();
      logf("sem como iniciar uma tarefa para o pedido %s", failed.request.path().c_str());
      failed.session->reply(internalError()); // already on the session's thread
      return;
    }
  }
  wake.notify_one();
}

void HttpServer::Impl::work() {
  std::unique_lock lock(mu);
  for (;;) {
    ++idleWorkers;
    wake.wait(lock, [this] { return stopping || !queue.empty(); });
    --idleWorkers;
    if (stopping) return;
    Job job = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    std::optional<HttpResponse> response;
    try {
      response = job.route->handler(job.request);
    } catch (const std::exception& e) {
      logf("erro ao responder %s: %s", job.request.path().c_str(), e.what());
    } catch (...) {
      logf("erro ao responder %s", job.request.path().c_str());
    }
    asio::post(job.session->executor(),
               [session = job.session,
                response = response ? std::move(*response) : internalError()]() mutable {
                 session->reply(std::move(response));
               });
    job = Job{}; // the session is let go outside the lock
    lock.lock();
  }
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
  openPrivate(impl->acceptor, endpoint, ec);
  if (ec) return falha(ec.message());
  impl->acceptor.bind(endpoint, ec);
  if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return falha(ec.message());
  auto bound = impl->acceptor.local_endpoint();
  std::string portText = ":" + std::to_string(bound.port());
  std::string name = bound.address().to_string();
  impl->ownHosts = {(bound.address().is_v6() ? "[" + name + "]" : name) + portText,
                    "localhost" + portText};
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

HttpServer::~HttpServer() {
  close();
  // Handlers still running use this server's state: let them finish before it goes.
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (auto& worker : impl_->workers)
    worker.join();
}

std::string HttpServer::address() const {
  beast::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  if (ec) return {};
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

void HttpServer::serve(HttpRouter router) {
  impl_->router = std::move(router);
  impl_->accept();
  impl_->ioThread = std::thread([impl = impl_.get()] {
    // A fault in one connection's code must not end the program: log it and go on serving.
    for (;;) {
      try {
        impl->io.run();
        return;
      } catch (const std::exception& e) {
        logf("erro no servidor local: %s", e.what());
      } catch (...) {
        logf("erro no servidor local");
      }
    }
  });
}

void HttpServer::serve(HttpHandler handler) {
  HttpRouter router;
  router.fallback(std::move(handler));
  serve(std::move(router));
}

void HttpServer::close() {
  Impl& impl = *impl_;
  std::deque<Job> dropped; // requests no worker took; let go once the network thread is done
  {
    std::lock_guard lock(impl.mu);
    if (impl.closed) return;
    impl.closed = true;
    dropped.swap(impl.queue);
  }
  if (impl.ioThread.joinable()) {
    std::promise<void> done;
    asio::post(impl.io, [&impl, &done] {
      beast::error_code ignored;
      impl.acceptor.close(ignored);
      impl.retry.cancel();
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
