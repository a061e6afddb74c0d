/*
 * Checks two pieces of socket discovery: splitting an endpoint text into host and port, and
 * turning a netstat UDP listing into flows for the given process IDs, kept once per remote server.
 */
#include "discovery/sockets.h"

#include <gtest/gtest.h>

namespace rivanto {
namespace {

// Only the last colon splits, so a bracketed IPv6 host keeps its brackets; an empty host, no
// colon, a wildcard port, a port with trailing letters and an empty port each give nullopt.
TEST(SplitHostPort, SplitsAtTheLastColon) {
  struct Case {
    const char* text;
    std::optional<std::pair<std::string, int>> expected;
  };
  const Case cases[] = {
      {"8.8.8.8:53", std::pair{std::string("8.8.8.8"), 53}},
      {"[::1]:53", std::pair{std::string("[::1]"), 53}},
      {":53", std::nullopt},
      {"8.8.8.8", std::nullopt},
      {"*:*", std::nullopt},
      {"8.8.8.8:5x", std::nullopt},
      {"8.8.8.8:", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitHostPort(c.text), c.expected) << c.text;
}

TEST(ParseNetstatUDP, KeepsOnePublicFlowPerServerOfTheGivenProcesses) {
  const char* output = "\r\nActive Connections\r\n\r\n"
                       "  Proto  Local Address          Foreign Address        PID\r\n"
                       "  UDP    0.0.0.0:5353           *:*                    700\r\n"
                       "  TCP    0.0.0.0:135            8.8.4.4:443            700\r\n"
                       "  UDP    0.0.0.0:50001          10.0.0.5:27015         700\r\n"
                       "  UDP    0.0.0.0:50002          8.8.8.8:53             700\r\n"
                       "  UDP    0.0.0.0:50003          8.8.8.8:53             701\r\n"
                       "  udp    0.0.0.0:50004          1.1.1.1:27015          701\r\n"
                       "  UDP    0.0.0.0:50005          9.9.9.9:27015          999\r\n"
                       "  UDP    0.0.0.0:50006          9.9.9.9:27016          700   x\r\n"
                       "  UDP    [::]:50007             [2001:db8::1]:27015    700\r\n"
                       "  UDP    0.0.0.0:50008          9.9.9.9:27017          7oo\r\n";
  std::vector<Flow> flows = parseNetstatUDP(output, {700, 701});
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[0].IP, "8.8.8.8");
  EXPECT_EQ(flows[0].Port, 53);
  EXPECT_EQ(flows[0].Local, 50002);
  // A freshly parsed flow starts with zero bytes.
  EXPECT_EQ(flows[0].Bytes, 0);
  EXPECT_EQ(flows[1].IP, "1.1.1.1");
  EXPECT_EQ(flows[1].Port, 27015);
  EXPECT_EQ(flows[1].Local, 50004);
  // An empty PID set keeps nothing, even from the same listing.
  EXPECT_TRUE(parseNetstatUDP(output, {}).empty());
}

TEST(GameSockets, NoProcessesMeansNothingIsLookedAt) {
  EXPECT_TRUE(gameSockets({}).empty());
}

} // namespace
} // namespace rivanto
