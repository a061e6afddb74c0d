#include "discovery/capture.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "base/ipaddr.h"
#include "discovery/learn.h"

namespace rivanto {

namespace {

// Ports as PktMon's text may write them: up to five digits.
constexpr int portLimit = 100000;

// The UDP header (8 bytes) and the IPv4 header (20 bytes) that a payload length leaves out.
constexpr std::int64_t udpIpHeaders = 28;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t digitsFrom(std::string_view s, std::size_t at) {
  std::size_t end = at;
  while (end < s.size() && isDigit(s[end]))
    ++end;
  return end - at;
}

// A run of at most 18 digits as a number (so that adding the headers cannot overflow); longer
// runs are no size PktMon writes and give nothing.
std::optional<std::int64_t> smallNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

// The digits after the first occurrence of `label` that a digit follows ("label (\d+)").
std::optional<std::string_view> numberAfter(std::string_view line, std::string_view label) {
  for (std::size_t at = line.find(label); at != std::string_view::npos;
       at = line.find(label, at + 1)) {
    std::size_t start = at + label.size();
    std::size_t count = digitsFrom(line, start);
    if (count > 0) return line.substr(start, count);
  }
  return std::nullopt;
}

// A dotted IPv4 address in the strict form (no leading zeros, parts up to 255); anything else
// the address pattern lets through (999.1.1.1, 01.2.3.4) is no address at all.
std::optional<FlowCounter::IPv4> strictOctets(const std::array<std::string_view, 4>& parts) {
  FlowCounter::IPv4 address{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string_view part = parts[i];
    if (part.size() > 1 && part[0] == '0') return std::nullopt;
    int value = 0;
    for (char c : part)
      value = value * 10 + (c - '0');
    if (value > 255) return std::nullopt;
    address[i] = static_cast<std::uint8_t>(value);
  }
  return address;
}

int portOf(std::string_view digits) {
  int value = 0;
  for (char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

struct Endpoints {
  std::optional<FlowCounter::IPv4> source;
  int sourcePort = 0;
  std::optional<FlowCounter::IPv4> destination;
  int destinationPort = 0;
};

// The destination after an arrow: four dot-separated runs of 1-3 digits, a dot, and the port's
// first 1-5 digits.
bool destinationAt(std::string_view s, std::size_t at, Endpoints& out) {
  std::array<std::string_view, 4> parts;
  for (std::string_view& part : parts) {
    std::size_t count = digitsFrom(s, at);
    if (count < 1 || count > 3 || at + count >= s.size() || s[at + count] != '.') return false;
    part = s.substr(at, count);
    at += count + 1;
  }
  std::size_t count = std::min<std::size_t>(digitsFrom(s, at), 5);
  if (count == 0) return false;
  out.destination = strictOctets(parts);
  out.destinationPort = portOf(s.substr(at, count));
  return true;
}

// The source that ends right before an arrow: a port of 1-5 digits after a dot, three complete
// runs of 1-3 digits each after a dot, and up to three digits before them (the leftmost match
// starts there even inside a longer run).
bool sourceBefore(std::string_view s, std::size_t end, Endpoints& out) {
  auto runBack = [&](std::size_t from, std::size_t limit) {
    std::size_t start = from;
    while (start > 0 && from - start < limit && isDigit(s[start - 1]))
      --start;
    return start;
  };
  std::size_t start = runBack(end, 6);
  std::size_t count = end - start;
  if (count < 1 || count > 5 || start == 0 || s[start - 1] != '.') return false;
  std::string_view port = s.substr(start, count);
  end = start - 1;
  std::array<std::string_view, 4> parts;
  for (std::size_t i = 3; i >= 1; --i) {
    start = runBack(end, 4);
    count = end - start;
    if (count < 1 || count > 3 || start == 0 || s[start - 1] != '.') return false;
    parts[i] = s.substr(start, count);
    end = start - 1;
  }
  start = runBack(end, 3);
  if (start == end) return false;
  parts[0] = s.substr(start, end - start);
  out.source = strictOctets(parts);
  out.sourcePort = portOf(port);
  return true;
}

// Finds the arrows " > " and " &gt; " of a line in order of position.
class Arrows {
public:
  explicit Arrows(std::string_view line) : line_(line) {
    plain_ = next('>', 0);
    escaped_ = next('&', 0);
  }

  // The next arrow's start (its leading blank) and length; false when there is none.
  bool take(std::size_t& at, std::size_t& length) {
    if (plain_ == npos && escaped_ == npos) return false;
    if (plain_ < escaped_) {
      at = plain_ - 1;
      length = 3;
      plain_ = next('>', plain_ + 1);
    } else {
      at = escaped_ - 1;
      length = 6;
      escaped_ = next('&', escaped_ + 1);
    }
    return true;
  }

private:
  static constexpr std::size_t npos = std::string_view::npos;

  // The next `mark` (">" or the "&" of "&gt;") standing between two blanks.
  std::size_t next(char mark, std::size_t from) const {
    std::size_t width = mark == '>' ? 1 : 4;
    while (from < line_.size()) {
      const void* hit = std::memchr(line_.data() + from, mark, line_.size() - from);
      if (!hit) return npos;
      std::size_t at = static_cast<const char*>(hit) - line_.data();
      from = at + 1;
      if (at == 0 || line_[at - 1] != ' ' || at + width >= line_.size() || line_[at + width] != ' ')
        continue;
      if (mark == '&' && line_.substr(at, 4) != "&gt;") continue;
      return at;
    }
    return npos;
  }

  std::string_view line_;
  std::size_t plain_ = npos;
  std::size_t escaped_ = npos;
};

// The first "A.B.C.D.P > E.F.G.H.Q" of the line (the arrow may be "&gt;").
std::optional<Endpoints> findAddresses(std::string_view line) {
  Arrows arrows(line);
  std::size_t at = 0, length = 0;
  while (arrows.take(at, length)) {
    Endpoints found;
    if (destinationAt(line, at + length, found) && sourceBefore(line, at, found)) return found;
  }
  return std::nullopt;
}

std::uint64_t flowKey(const FlowCounter::IPv4& address, int port) {
  std::uint64_t value = 0;
  for (std::uint8_t byte : address)
    value = value << 8 | byte;
  return value << 17 | static_cast<std::uint64_t>(port);
}

} // namespace

FlowCounter::FlowCounter(const std::vector<int>& ports) : watched_(portLimit, false) {
  for (int port : ports)
    if (port >= 0 && port < portLimit) watched_[static_cast<std::size_t>(port)] = true;
}

bool FlowCounter::watched(int port) const {
  return port >= 0 && port < portLimit && watched_[static_cast<std::size_t>(port)];
}

bool FlowCounter::isPublic(const IPv4& address) {
  std::uint32_t key = static_cast<std::uint32_t>(flowKey(address, 0) >> 17);
  auto found = publicCache_.find(key);
  if (found != publicCache_.end()) return found->second;
  bool result = isPublicIPv4(ipv4Text(address));
  publicCache_.emplace(key, result);
  return result;
}

std::optional<FlowCounter::Remote> FlowCounter::remoteSide(const std::optional<IPv4>& source,
                                                           int sourcePort,
                                                           const std::optional<IPv4>& destination,
                                                           int destinationPort) {
  if (watched(destinationPort) && destination && isPublic(*destination))
    return Remote{*destination, destinationPort, sourcePort};
  if (watched(sourcePort) && source && isPublic(*source))
    return Remote{*source, sourcePort, destinationPort};
  return std::nullopt;
}

void FlowCounter::count(const Remote& remote, std::int64_t size) {
  auto [found, added] = index_.try_emplace(flowKey(remote.address, remote.port), flows_.size());
  if (added) {
    flows_.push_back(Flow{std::string(), remote.port, remote.local, 0, 0});
    addresses_.push_back(remote.address);
  }
  Flow& flow = flows_[found->second];
  flow.Bytes += size;
  flow.Pkts += 1;
}

std::vector<Flow> FlowCounter::flows() const {
  std::vector<Flow> out = flows_;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i].IP = ipv4Text(addresses_[i]);
  std::stable_sort(out.begin(), out.end(),
                   [](const Flow& a, const Flow& b) { return a.Bytes > b.Bytes; });
  return out;
}

std::vector<Flow> parseFlows(std::string_view text, const std::vector<int>& ports) {
  FlowCounter counter(ports);
  std::unordered_set<std::string_view> groupsCounted;
  std::optional<std::string_view> group;
  std::string_view lastCounted; // the common case: the next lines repeat the group just counted
  std::int64_t size = 0;

  std::size_t start = 0;
  for (;;) {
    const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
    std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
    std::string_view line = text.substr(start, end - start);

    if (auto id = numberAfter(line, "PktGroupId ")) group = id;
    if (auto original = numberAfter(line, "OriginalSize ")) {
      if (auto value = smallNumber(*original)) size = *value;
    }
    if (auto found = findAddresses(line)) {
      auto remote = counter.remoteSide(found->source, found->sourcePort, found->destination,
                                       found->destinationPort);
      // A packet seen at several points repeats its group id: it counts once. Without a group id
      // every line is a packet of its own.
      if (remote && (!group || (*group != lastCounted && groupsCounted.insert(*group).second))) {
        if (group) lastCounted = *group;
        std::int64_t packet = size;
        if (auto length = numberAfter(line, "length ")) {
          if (auto value = smallNumber(*length)) packet = *value + udpIpHeaders;
        }
        counter.count(*remote, packet);
      }
    }

    if (!newline) break;
    start = end + 1;
  }
  return counter.flows();
}

bool faltouEspaco(std::string_view text) {
  // Lower-case ASCII and the accented capitals of UTF-8's Latin-1 block (Ç, Á, ...), enough for
  // the Portuguese phrases.
  std::string lower(text);
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char& c = lower[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < lower.size()) {
      auto next = static_cast<unsigned char>(lower[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97)
        lower[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
  for (std::string_view phrase :
       {"espaço insuficiente", "not enough space", "disk is full", "disco está cheio"})
    if (lower.find(phrase) != std::string::npos) return true;
  return false;
}

std::string captureStamp(std::chrono::system_clock::time_point now) {
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  auto value = static_cast<std::uint64_t>(std::max<std::int64_t>(nanoseconds.count(), 0));
  constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string stamp;
  do {
    stamp.insert(stamp.begin(), digits[value % 36]);
    value /= 36;
  } while (value > 0);
  return stamp;
}

} // namespace rivanto
