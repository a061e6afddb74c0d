/*
 * Parses IPv4 and IPv6 text into one 16-byte form and tests addresses against CIDR ranges. parseIp
 * chooses the family by whether the text holds a colon: dotted text goes through parseDotted and
 * is stored in mapped form, and other text goes through parseIPv6. parseIPv6 splits at "::" and
 * fills each side with parseGroups. parseCidr reuses parseIp and parseDecimal, masks the address
 * to its prefix, and contains compares masked bytes the same way.
 */
#include "base/ipaddr.h"

namespace rivanto {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal number without sign or leading zeros, at most `max`.
std::optional<int> parseDecimal(std::string_view text, int max) {
  // Refusing more than three characters first keeps value from overflowing; a leading zero is
  // allowed only in "0" itself, so "08" and "00" fail.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

std::optional<std::array<std::uint8_t, 4>> parseDotted(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  for (int part = 0; part < 4; ++part) {
    std::size_t dot = text.find('.');
    // Parts 0 to 2 must end at a dot and the last part must contain none, so "1.2.3" fails at part
    // 2 and "1.2.3.4.5" fails at part 3.
    if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
    auto value = parseDecimal(text.substr(0, dot), 255);
    if (!value) return std::nullopt;
    out[static_cast<std::size_t>(part)] = static_cast<std::uint8_t>(*value);
    text = part < 3 ? text.substr(dot + 1) : std::string_view{};
  }
  return out;
}

// Hexadecimal groups separated by ':', the last of them possibly a dotted IPv4 tail; fills
// `out` from the front and returns the number of bytes written.
std::optional<std::size_t> parseGroups(std::string_view text, std::uint8_t* out, std::size_t room) {
  std::size_t written = 0;
  // Empty text is zero bytes, which parseIPv6 relies on for an empty side of "::".
  if (text.empty()) return written;
  while (true) {
    std::size_t colon = text.find(':');
    std::string_view group = text.substr(0, colon);
    // A dotted group is taken only as the last one, and it fills four bytes, the room of two
    // groups.
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      auto tail = parseDotted(group);
      if (!tail || written + 4 > room) return std::nullopt;
      for (std::uint8_t b : *tail)
        out[written++] = b;
      return written;
    }
    // An empty group, as left by a trailing colon, more than four hex digits, or no room left
    // fails the whole parse.
    if (group.empty() || group.size() > 4 || written + 2 > room) return std::nullopt;
    int value = 0;
    for (char c : group) {
      int digit = hexValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    out[written++] = static_cast<std::uint8_t>(value >> 8);
    out[written++] = static_cast<std::uint8_t>(value & 0xff);
    if (colon == std::string_view::npos) return written;
    text = text.substr(colon + 1);
  }
}

std::optional<std::array<std::uint8_t, 16>> parseIPv6(std::string_view text) {
  std::array<std::uint8_t, 16> out{};
  std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    auto n = parseGroups(text, out.data(), 16);
    if (!n || *n != 16) return std::nullopt;
    return out;
  }
  std::string_view head = text.substr(0, gap);
  std::string_view tail = text.substr(gap + 2);
  if (tail.find("::") != std::string_view::npos) return std::nullopt;
  std::array<std::uint8_t, 16> back{};
  auto front = parseGroups(head, out.data(), 16);
  // A dotted tail is allowed only at the very end, so a head holding a dot is refused even when it
  // parsed.
  if (!front || (!head.empty() && head.find('.') != std::string_view::npos)) return std::nullopt;
  auto rear = parseGroups(tail, back.data(), 16);
  // Example: "::1" gives front 0 and rear 2, so bytes 0 to 13 stay zero and 00 01 is copied into
  // bytes 14 and 15.
  if (!rear || *front + *rear > 14) return std::nullopt; // "::" stands for at least one group
  for (std::size_t i = 0; i < *rear; ++i)
    out[16 - *rear + i] = back[i];
  return out;
}

bool isMapped(const std::array<std::uint8_t, 16>& bytes) {
  for (int i = 0; i < 10; ++i)
    if (bytes[static_cast<std::size_t>(i)] != 0) return false;
  return bytes[10] == 0xff && bytes[11] == 0xff;
}

} // namespace

std::optional<IpAddr> parseIp(std::string_view text) {
  IpAddr address;
  if (text.find(':') == std::string_view::npos) {
    auto v4 = parseDotted(text);
    if (!v4) return std::nullopt;
    // Ten zero bytes followed by ff ff is the mapped form that isMapped recognises.
    address.bytes[10] = address.bytes[11] = 0xff;
    for (std::size_t i = 0; i < 4; ++i)
      address.bytes[12 + i] = (*v4)[i];
    address.v4 = true;
    return address;
  }
  auto v6 = parseIPv6(text);
  if (!v6) return std::nullopt;
  address.bytes = *v6;
  address.v4 = isMapped(*v6);
  return address;
}

std::optional<std::array<std::uint8_t, 4>> parseIPv4(std::string_view text) {
  auto address = parseIp(text);
  if (!address || !address->v4) return std::nullopt;
  return address->ipv4();
}

std::optional<IpNet> parseCidr(std::string_view text) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view addressText = text.substr(0, slash);
  auto address = parseIp(addressText);
  if (!address) return std::nullopt;
  IpNet net;
  // The family follows how the address is written, not address->v4, so a mapped address with a
  // prefix makes an IPv6 range.
  net.v4 = addressText.find(':') == std::string_view::npos;
  auto prefix = parseDecimal(text.substr(slash + 1), net.v4 ? 32 : 128);
  if (!prefix) return std::nullopt;
  net.bits = net.v4 ? 96 + *prefix : *prefix;
  for (std::size_t i = 0; i < 16; ++i) {
    int keep = net.bits - static_cast<int>(i) * 8;
    std::uint8_t mask = keep >= 8   ? 0xff
                        : keep <= 0 ? 0
                                    : static_cast<std::uint8_t>(0xff << (8 - keep));
    net.bytes[i] = address->bytes[i] & mask;
  }
  return net;
}

bool IpNet::contains(const IpAddr& address) const {
  if (address.v4 != v4) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    int keep = bits - static_cast<int>(i) * 8;
    // Bytes past the prefix are not compared, so with bits 0 any address of the same family
    // matches.
    if (keep <= 0) break;
    std::uint8_t mask = keep >= 8 ? 0xff : static_cast<std::uint8_t>(0xff << (8 - keep));
    if ((address.bytes[i] & mask) != bytes[i]) return false;
  }
  return true;
}

std::string ipv4Text(const std::array<std::uint8_t, 4>& bytes) {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
         std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
}

} // namespace rivanto
