#include "base/http_server.h"

#include <atomic>
#include <future>

#include <gtest/gtest.h>

#include "support/http_client.h"

namespace rivanto {
namespace {

TEST(HttpServer, RoutesExactPathsAndFallsBackToFiles) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  HttpRouter router;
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

  auto reply =
      testing::httpRequest(address, "POST", "/api/eco?q=a%20b", {{"X-Teste", "v"}}, "corpo");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "application/json");
  EXPECT_EQ(reply.body, "POST corpo v a b");

  EXPECT_EQ(testing::httpRequest(address, "GET", "/api/eco/mais").status, 404);
  auto index = testing::httpRequest(address, "GET", "/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(testing::httpRequest(address, "GET", "/../index.html").status, 404);
}

TEST(HttpServer, SlowHandlerDoesNotBlockOthersAndCloseStopsServing) {
  auto server = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(server);
  std::promise<void> release;
  auto released = release.get_future().share();
  (*server)->serve([released](const HttpRequest& request) {
    if (request.path() == "/lento") released.wait();
    return HttpResponse{200, "text/plain", "ok", {}};
  });
  std::string address = (*server)->address();
  auto slow = std::async(std::launch::async,
                         [&] { return testing::httpRequest(address, "GET", "/lento"); });
  EXPECT_EQ(testing::httpRequest(address, "GET", "/rapido").body, "ok");
  release.set_value();
  EXPECT_EQ(slow.get().body, "ok");
  (*server)->close();
  EXPECT_EQ(testing::httpRequest(address, "GET", "/rapido").status, 0);
}

TEST(HttpServer, ListenFailsOnAnAddressInUse) {
  auto first = HttpServer::listen("127.0.0.1", 0);
  ASSERT_TRUE(first);
  std::string address = (*first)->address();
  auto port = static_cast<unsigned short>(std::stoi(address.substr(address.rfind(':') + 1)));
  EXPECT_FALSE(HttpServer::listen("127.0.0.1", port));
}

} // namespace
} // namespace rivanto
