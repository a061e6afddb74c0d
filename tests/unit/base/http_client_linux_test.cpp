#include "base/http_client.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/fake_web_server.h"

namespace rivanto {
namespace {

// Proxy variables pointing at a loopback port where nothing listens: a client that took them
// would fail to connect.
TEST(HttpClientLinux, ProxyVariablesAreIgnored) {
  auto server = testing::fakeWebServer();
  ASSERT_TRUE(server) << testing::fakeWebServerHelp;
  const char* names[] = {"http_proxy",  "https_proxy", "HTTP_PROXY",
                         "HTTPS_PROXY", "all_proxy",   "ALL_PROXY"};
  for (const char* name : names)
    setenv(name, "http://127.0.0.1:1", 1);

  OutgoingRequest plain;
  plain.url = server->plainUrl("/ok");
  auto plainReply = newHttpTransport()->roundTrip(plain);
  OutgoingRequest pinned;
  pinned.url = server->tlsUrl("/ok");
  auto pinnedReply = newHttpTransport({server->sha256})->roundTrip(pinned);

  for (const char* name : names)
    unsetenv(name);
  ASSERT_TRUE(plainReply) << plainReply.error().mensagem;
  EXPECT_EQ(plainReply->status, 200);
  ASSERT_TRUE(pinnedReply) << pinnedReply.error().mensagem;
  EXPECT_EQ(pinnedReply->status, 200);
}

} // namespace
} // namespace rivanto
