/*
 * Checks the address parser with tables of text inputs. parseIp must accept only strict IPv4 and
 * IPv6 and report the family, parseIPv4 unwraps the IPv4-mapped form, and parseCidr ranges must
 * hold only addresses of their own family.
 */
#include "base/ipaddr.h"

#include <gtest/gtest.h>

namespace rivanto {
namespace {

TEST(IpAddr, ParsesStrictDottedIPv4AndIPv6) {
  struct Case {
    const char* text;
    bool valid;
    bool v4;
  };
  // Strict means four parts, octets up to 255, no leading zeros, no spaces, signs or zone suffix.
  // The IPv4-mapped form counts as IPv4 in dotted or hex-group notation, while other embedded
  // dotted forms stay IPv6.
  const Case cases[] = {
      {"8.8.8.8", true, true},
      {"0.0.0.0", true, true},
      {"255.255.255.255", true, true},
      {"::ffff:8.8.8.8", true, true},   // IPv4-mapped counts as IPv4
      {"::FFFF:0808:0808", true, true}, // the same in hexadecimal groups
      {"2001:db8::1", true, false},
      {"::", true, false},
      {"::1", true, false},
      {"1:2:3:4:5:6:7:8", true, false},
      {"64:ff9b::1.2.3.4", true, false},
      {"", false, false},
      {"localhost", false, false},
      {"1.2.3", false, false},
      {"1.2.3.4.5", false, false},
      {"256.1.1.1", false, false},
      {"01.2.3.4", false, false}, // leading zero
      {"1.2.3.4 ", false, false},
      {"-1.2.3.4", false, false},
      {"1..3.4", false, false},
      {"fe80::1%eth0", false, false}, // zones are not addresses here
      {"1:2:3:4:5:6:7:8:9", false, false},
      {"1::2::3", false, false},
      {":1:2", false, false},
      {"12345::", false, false},
      {"1:2:3:4:5:6:7:8::", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto ip = parseIp(c.text);
    ASSERT_EQ(ip.has_value(), c.valid);
    if (ip) {
      EXPECT_EQ(ip->v4, c.v4);
    }
  }
  // parseIPv4 gives the IPv4 part of a mapped address and fails on plain IPv6.
  EXPECT_EQ(ipv4Text(*parseIPv4("::ffff:5.188.123.65")), "5.188.123.65");
  EXPECT_FALSE(parseIPv4("2001:db8::1"));
}

TEST(IpAddr, RangesHoldAddressesOfTheirOwnFamily) {
  struct Case {
    const char* range;
    const char* address;
    bool contains;
  };
  const Case cases[] = {
      {"5.188.125.0/24", "5.188.125.200", true},
      {"5.188.125.0/24", "5.188.124.255", false},
      {"5.188.125.77/24", "5.188.125.1", true}, // host bits are masked away
      {"100.64.0.0/10", "100.127.255.255", true},
      {"100.64.0.0/10", "100.128.0.1", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"0.0.0.0/32", "0.0.0.1", false},
      {"45.7.36.0/22", "45.7.39.254", true},
      {"5.188.125.0/24", "::ffff:5.188.125.9", true},
      {"2001:db8::/32", "2001:db8:1::5", true},
      {"2001:db8::/32", "2001:db9::5", false},
      {"::/0", "8.8.8.8", false},               // an IPv6 range never holds IPv4
      {"::ffff:8.8.8.0/120", "8.8.8.8", false}, // not even written in mapped form
      {"8.0.0.0/8", "::ffff:8.8.8.8", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.range) + " " + c.address);
    auto net = parseCidr(c.range);
    auto ip = parseIp(c.address);
    ASSERT_TRUE(net && ip);
    EXPECT_EQ(net->contains(*ip), c.contains);
  }
  // Rejected inputs: no prefix, a prefix above 32 or 128, an empty or zero-padded prefix, a
  // non-address, a comment line, and a second slash.
  for (const char* bad : {"5.188.125.0", "5.188.125.0/33", "5.188.125.0/", "5.188.125.0/024",
                          "x/24", "2001:db8::/129", "# 1.2.3.0/24", "1.2.3.0/24/8"})
    EXPECT_FALSE(parseCidr(bad)) << bad;
}

} // namespace
} // namespace rivanto
