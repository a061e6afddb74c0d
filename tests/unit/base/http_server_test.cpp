#include "base/http_server.h"

#include <atomic>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/own_sockets.h"
#include "support/wait.h"

namespace rivanto {
namespace {

using testing::httpRequest;
using testing::RawConnection;

std::string portOf(const std::string& address) {
  return address.substr(address.rfind(':') + 1);
}

// A 200 plain-text reply with no extra headers, which most handlers here return.
HttpResponse text(std::string body) {
  return HttpResponse{200, "text/plain", std::move(body), {}};
}

// A server answering "ok" on every path, with the options given.
std::unique_ptr<HttpServer> okServer(HttpServer::Options options = {}) {
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
  // void. On failure it returns null, and each caller's ASSERT_TRUE(server) stops that test.
  auto server = HttpServer::listen("127.0.0.1", 0, options);
  EXPECT_TRUE(server);
  if (!server) return nullptr;
  (*server)->serve([](const HttpRequest&) { return text("ok"); });
  // Moves the owned server out of the result of listen, so the caller holds it through a plain
  // unique_ptr.
  return std::move(*server);
}

TEST(HttpServer, RoutesExactPathsAndFallsBackToFiles) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  HttpRouter router;
  // The echo joins method, body, one header and one query parameter, so a single reply shows that
  // each part reached the handler. The header is looked up as "x-teste" but sent as "X-Teste", so
  // header lookup must ignore letter case.
  router.route("/api/eco", [](const HttpRequest& request) {
    return HttpResponse{200,
                        "application/json",
                        request.method + " " + request.body + " " + request.header("x-teste") +
                            " " + request.query("q"),
                        {}};
  });
  router.fallback(serveEmbeddedFile);
  (*server)->serve(router);
  std::string address = (*server)->address();
  EXPECT_TRUE(address.starts_with("127.0.0.1:"));

  // The query value "a%20b" must arrive decoded as "a b", which gives the body "POST corpo v a b".
  auto reply = httpRequest(address, "POST", "/api/eco?q=a%20b", {{"X-Teste", "v"}}, "corpo");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/json");
  EXPECT_EQ(reply.body, "POST corpo v a b");

  // Routes match the exact path only: a path below /api/eco does not reach its handler and ends as
  // 404.
  EXPECT_EQ(httpRequest(address, "GET", "/api/eco/mais").status, 404);
  // No route exists for /, so the embedded-file fallback answers it with HTML.
  auto index = httpRequest(address, "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
  // A path that climbs out with ".." is answered 404, not read.
  EXPECT_EQ(httpRequest(address, "GET", "/../index.html").status, 404);
}

TEST(HttpServer, SlowHandlerDoesNotBlockOthersAndCloseStopsServing) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  std::promise<void> release;
  auto released = release.get_future().share();
  (*server)->serve([released](const HttpRequest& request) {
    // Only /lento blocks until the promise is set. The fast request below can therefore succeed
    // only if handlers run concurrently.
    if (request.path() == "/lento") released.wait();
    return text("ok");
  });
  std::string address = (*server)->address();
  auto slow = std::async(std::launch::async, [&] { return httpRequest(address, "GET", "/lento"); });
  EXPECT_EQ(httpRequest(address, "GET", "/rapido").body, "ok");
  release.set_value();
  EXPECT_EQ(slow.get().body, "ok");
  (*server)->close();
  // After close, the connection itself fails, and httpRequest reports that as status 0.
  EXPECT_EQ(httpRequest(address, "GET", "/rapido").status, 0);
}

TEST(HttpServer, ListenFailsOnAnAddressInUse) {
  auto first = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(first);
  auto port = static_cast<unsigned short>(std::stoi(portOf((*first)->address())));
  // Binding the exact port the first listener holds must fail, so listen reports failure instead
  // of sharing the port.
  EXPECT_FALSE(HttpServer::listen("127.0.0.1", port));
}

// A page on another name that resolves to 127.0.0.1 (DNS rebinding) sends its own Host.
TEST(HttpServer, ServesOnlyItsOwnHostNames) {
  auto server = okServer();
  ASSERT_TRUE(server);
  std::string address = server->address();
  std::string port = portOf(address);
  // Picks a port that surely differs from the server's, so the loopback host with a wrong port is
  // a real mismatch.
  std::string otherPort = std::to_string(std::stoi(port) == 80 ? 81 : 80);
  struct Case {
    std::string host;
    int status;
  };
  for (const Case& c : {Case{"127.0.0.1:" + port, 200}, Case{"localhost:" + port, 200},
                        Case{"LocalHost:" + port, 200}, Case{"evil.example:" + port, 403},
                        Case{"evil.example", 403}, Case{"127.0.0.1:" + otherPort, 403},
                        Case{"localhost", 403}, Case{"", 403}}) {
    SCOPED_TRACE(c.host);
    auto reply = httpRequest(address, "GET", "/", {{"Host", c.host}});
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(reply.body, "proibido\n");
    }
  }
}

// The gate and the body limit are decided from the header: a refused request is answered
// without its body ever being sent.
TEST(HttpServer, GateAndBodyLimitAnswerFromTheHeader) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  std::atomic<int> handled = 0;
  HttpRouter router;
  // The route takes the handler, then a gate that returns a refusal or nullopt to let the request
  // through, then the body limit in bytes, here 100.
  router.route("/api/eco", HttpRoute{[&](const HttpRequest& request) {
                                       ++handled;
                                       return text(std::to_string(request.body.size()));
                                     },
                                     [](const HttpRequest& header) -> std::optional<HttpResponse> {
                                       if (header.header("X-Chave") == "sim") return std::nullopt;
                                       return HttpResponse{403, "text/plain", "nao\n", {}};
                                     },
                                     100});
  (*server)->serve(router);
  std::string address = (*server)->address();
  auto head = [&](const std::string& key, const std::string& length) {
    return "POST /api/eco HTTP/1.1\r\nHost: " + address + "\r\nX-Chave: " + key +
           "\r\nContent-Length: " + length + "\r\n\r\n";
  };

  RawConnection refused(address);
  // Declares a very large body but sends none of it. A 403 arriving anyway shows that the gate
  // answered from the header alone.
  ASSERT_TRUE(refused.send(head("nao", "10485760")));
  auto reply = refused.read();
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.body, "nao\n");

  RawConnection tooLong(address);
  // 101 is one byte over the route's limit, so the declared length alone yields 413, and the reply
  // also asks the client to close.
  ASSERT_TRUE(tooLong.send(head("sim", "101")));
  reply = tooLong.read();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, "corpo do pedido grande demais (limite de 100 bytes)\n");
  EXPECT_EQ(reply.headers["Connection"], "close");

  RawConnection chunked(address);
  // A chunked body gives no total up front. The chunk size 65 is hexadecimal for 101 bytes, so the
  // limit must be checked while chunks are read.
  ASSERT_TRUE(chunked.send("POST /api/eco HTTP/1.1\r\nHost: " + address +
                           "\r\nX-Chave: sim\r\nTransfer-Encoding: chunked\r\n\r\n65\r\n" +
                           std::string(101, 'x') + "\r\n0\r\n\r\n"));
  EXPECT_EQ(chunked.read().status, 413);

  // None of the three refused requests reached the handler.
  EXPECT_EQ(handled, 0);
  // Exactly 100 bytes is within the limit, and the handler echoes the size it received.
  reply = httpRequest(address, "POST", "/api/eco", {{"X-Chave", "sim"}}, std::string(100, 'x'));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "100");
}

// The deadline covers the whole request, body included: a client that stalls or trickles is cut.
TEST(HttpServer, RequestDeadlineCutsSlowClients) {
  HttpServer::Options options;
  // 300 ms for the whole request.
  options.requestTimeout = std::chrono::milliseconds(300);
  auto server = okServer(options);
  ASSERT_TRUE(server);
  std::string address = server->address();
  std::string head = "POST / HTTP/1.1\r\nHost: " + address + "\r\nContent-Length: 1000\r\n\r\n";

  RawConnection halfHeader(address);
  // Only the first 20 bytes of the request line, then silence.
  ASSERT_TRUE(halfHeader.send(head.substr(0, 20)));
  EXPECT_TRUE(halfHeader.closedByServer());

  RawConnection stalled(address);
  // The complete header promises 1000 body bytes, but only 10 follow.
  ASSERT_TRUE(stalled.send(head + "0123456789"));
  EXPECT_TRUE(stalled.closedByServer());

  RawConnection trickle(address);
  ASSERT_TRUE(trickle.send(head));
  bool cut = false;
  // Sends one byte, then waits up to 50 ms for a close, so the client is never quiet for long. It
  // is cut only if the deadline counts from the start of the request. A failed send also counts as
  // cut, and 400 rounds leave ample time.
  for (int i = 0; i < 400 && !cut; ++i)
    cut = !trickle.send("x") || trickle.closedByServer(std::chrono::milliseconds(50));
  EXPECT_TRUE(cut);

  EXPECT_EQ(httpRequest(address, "GET", "/").body, "ok"); // serving goes on
}

TEST(HttpServer, ConnectionsOverTheCapGet503) {
  HttpServer::Options options;
  options.maxConnections = 2;
  auto server = okServer(options);
  ASSERT_TRUE(server);
  std::string address = server->address();
  auto first = std::make_unique<RawConnection>(address);
  RawConnection second(address);
  // Both connections are open before any request is sent, so merely holding a connection takes one
  // of the two places.
  ASSERT_TRUE(first->connected() && second.connected());

  // A third connection is answered 503 at once rather than queued.
  auto reply = httpRequest(address, "GET", "/");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.body, "servidor ocupado, tente de novo\n");
  // The open ones are still served.
  ASSERT_TRUE(second.send("GET / HTTP/1.1\r\nHost: " + address + "\r\n\r\n"));
  EXPECT_EQ(second.read().body, "ok");

  // Destroying the connection closes it. The server notices later, so the check is retried with
  // waitFor.
  first.reset(); // frees a place
  EXPECT_TRUE(testing::waitFor([&] { return httpRequest(address, "GET", "/").status == 200; }));
}

TEST(HttpServer, AThrowingHandlerAnswers500AndServingGoesOn) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  HttpRouter router;
  // Covers a std exception, a thrown non-exception value and a gate that throws. Each must end in
  // the same 500 reply.
  router.route("/padrao",
               [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("falhou"); });
  router.route("/outro", [](const HttpRequest&) -> HttpResponse { throw 42; });
  router.route("/porta", HttpRoute{[](const HttpRequest&) { return text("ok"); },
                                   [](const HttpRequest&) -> std::optional<HttpResponse> {
                                     throw std::runtime_error("falhou");
                                   }});
  router.fallback([](const HttpRequest&) { return text("ok"); });
  (*server)->serve(router);
  std::string address = (*server)->address();
  for (const char* path : {"/padrao", "/outro", "/porta"}) {
    SCOPED_TRACE(path);
    auto reply = httpRequest(address, "GET", path);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "erro interno\n");
  }
  // The fallback still answers afterwards, so a throw ends only its own request.
  EXPECT_EQ(httpRequest(address, "GET", "/").body, "ok");
}

// Handlers run on a bounded set of threads that are reused, never one new thread per request.
TEST(HttpServer, HandlersRunOnABoundedReusedPool) {
  HttpServer::Options options;
  options.maxWorkers = 2;
  auto server = HttpServer::listen("127.0.0.1", 0, options);
  ASSERT_TRUE(server);
  std::atomic<int> threads = 0, running = 0, mostAtOnce = 0;
  std::promise<void> release;
  auto released = release.get_future().share();
  (*server)->serve([&, released](const HttpRequest&) {
    // The thread_local flag counts each distinct thread the handler ever runs on exactly once.
    thread_local bool counted = false;
    if (!counted) {
      counted = true;
      ++threads;
    }
    int now = ++running;
    // Raises mostAtOnce to now with compare-exchange. On failure, seen is reloaded with the stored
    // value, and the loop stops once that value is no longer below now.
    for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);)
      ;
    // A bounded wait, so a test that never releases cannot hang forever.
    released.wait_for(std::chrono::seconds(20));
    --running;
    return text("ok");
  });
  std::string address = (*server)->address();
  std::vector<std::future<testing::Reply>> replies;
  for (int i = 0; i < 6; ++i)
    replies.push_back(
        std::async(std::launch::async, [&] { return httpRequest(address, "GET", "/"); }));
  // Six requests are in flight, and two handlers must reach the running state while the rest wait
  // for a worker.
  EXPECT_TRUE(testing::waitFor([&] { return running == 2; }));
  release.set_value();
  for (auto& reply : replies)
    EXPECT_EQ(reply.get().body, "ok");
  // Five more requests after the burst must run on the same two threads, which threads == 2
  // confirms.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(httpRequest(address, "GET", "/").body, "ok");
  EXPECT_EQ(mostAtOnce, 2);
  EXPECT_EQ(threads, 2);
}


// Children such as wg-quick must not inherit the server's sockets.
TEST(HttpServer, SocketsAreKeptFromChildProcesses) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  (*server)->serve([](const HttpRequest&) { return HttpResponse{200, "text/plain", "ok", {}}; });
  std::string address = (*server)->address();
  RawConnection client(address); // kept alive: its accepted socket stays open
  ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: " + address + "\r\n\r\n"));
  ASSERT_EQ(client.read().body, "ok");

  // The helper reports every socket bound to the server's port. Each one, the listener included,
  // is expected to carry keptFromChildren.
  auto sockets = testing::socketsOnPort(std::stoi(portOf(address)));
  EXPECT_EQ(sockets.size(), 2u); // the listener and the accepted connection
  for (const auto& socket : sockets)
    EXPECT_TRUE(socket.keptFromChildren) << "socket " << socket.id;
}

} // namespace
} // namespace rivanto
