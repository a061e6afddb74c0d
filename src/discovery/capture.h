// A few seconds of the game's UDP traffic reduced to flows: one per remote public address and
// port, with the bytes and packets seen. Windows records with PktMon and reads its text output;
// Linux reads the packets itself from a packet socket. Both end in the same reduction.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/erro.h"
#include "discovery/flow.h"

namespace rivanto {

// Records the given UDP ports for `duration` and returns the flows seen, largest first.
Result<std::vector<Flow>> captureUDP(const std::vector<int>& ports,
                                     std::chrono::milliseconds duration);

// Reduces PktMon's text output to flows, largest first.
std::vector<Flow> parseFlows(std::string_view text, const std::vector<int>& ports);

// Megabytes (bytes / 2^20, rounded down) free for this user on the folder's volume; the largest
// value when it cannot be measured, which every threshold treats as plenty.
std::uint64_t espacoLivreMB(const std::string& folder);

// Whether a tool's output speaks of a full disk (Portuguese or English).
bool faltouEspaco(std::string_view text);

// The time in nanoseconds since 1970 written in base 36 (0-9 then a-z): the capture files' stamp.
std::string captureStamp(std::chrono::system_clock::time_point now);

// The reduction shared by both systems: decides which side of a packet is the remote server and
// adds the packet to that server's flow.
class FlowCounter {
public:
  using IPv4 = std::array<std::uint8_t, 4>;

  struct Remote {
    IPv4 address{};
    int port = 0;
    int local = 0;
  };

  explicit FlowCounter(const std::vector<int>& ports);

  // The remote side: the destination when its port is watched and its address public, otherwise
  // the source on the same terms; nothing when neither side qualifies. A side without an address
  // (text that only looked like one) never qualifies.
  std::optional<Remote> remoteSide(const std::optional<IPv4>& source, int sourcePort,
                                   const std::optional<IPv4>& destination, int destinationPort);
  // Counts one packet of `size` bytes; the first packet of a flow fixes its local port.
  void count(const Remote& remote, std::int64_t size);
  // The flows by bytes, largest first (equal counts in order of first sight).
  std::vector<Flow> flows() const;

private:
  bool watched(int port) const;
  bool isPublic(const IPv4& address);

  std::vector<bool> watched_; // by port number
  std::unordered_map<std::uint32_t, bool> publicCache_;
  std::unordered_map<std::uint64_t, std::size_t> index_; // address and port -> position
  std::vector<Flow> flows_;
  std::vector<IPv4> addresses_;
};

} // namespace rivanto
