// IP addresses and CIDR ranges as text, parsed the same way on both targets. IPv4 is the strict
// dotted form (four decimal parts, no leading zeros); IPv6 is the usual hexadecimal form with
// "::" and an optional dotted tail, without a zone suffix. An IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) counts as its IPv4 address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rivanto {

struct IpAddr {
  std::array<std::uint8_t, 16> bytes{}; // IPv4 is held in its mapped IPv6 form
  bool v4 = false;                      // an IPv4 address, written in either form

  // The four IPv4 bytes (meaningful only when v4).
  std::array<std::uint8_t, 4> ipv4() const { return {bytes[12], bytes[13], bytes[14], bytes[15]}; }
};

// A range holds addresses of its own family only: a range written in IPv6 form (even a mapped
// one) never holds an IPv4 address, and an IPv4 range never holds an IPv6 one.
struct IpNet {
  std::array<std::uint8_t, 16> bytes{}; // first address, IPv4 in its mapped form
  int bits = 0;                         // prefix length over the 16 bytes (96 + n for IPv4 /n)
  bool v4 = false;

  bool contains(const IpAddr& address) const;
};

std::optional<IpAddr> parseIp(std::string_view text);
std::optional<std::array<std::uint8_t, 4>> parseIPv4(std::string_view text); // either form
// "address/prefix"; the address need not be the first of its range (1.2.3.4/24 is 1.2.3.0/24).
std::optional<IpNet> parseCidr(std::string_view text);

std::string ipv4Text(const std::array<std::uint8_t, 4>& bytes);

} // namespace rivanto
