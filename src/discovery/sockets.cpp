/*
 * Reads "netstat -anop UDP" output into game flows. A line counts only with exactly four fields,
 * protocol UDP, and a decimal pid found in the set. Its remote endpoint then passes through
 * splitHostPort, and addGameFlow drops non-public addresses and repeats.
 */
#include "discovery/sockets.h"

#include <charconv>

#include "base/text.h"
#include "discovery/learn.h"

namespace rivanto {

std::optional<std::pair<std::string, int>> splitHostPort(std::string_view text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view digits = text.substr(colon + 1);
  int port = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Any trailing character, as in "80x", rejects the endpoint, and so does an empty port.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return std::pair{std::string(text.substr(0, colon)), port};
}

void addGameFlow(std::vector<Flow>& flows, const std::string& ip, int port, int local) {
  if (!isPublicIPv4(ip)) return;
  for (const Flow& flow : flows)
    if (flow.IP == ip && flow.Port == port) return;
  flows.push_back(Flow{ip, port, local, 0, 0});
}

std::vector<Flow> parseNetstatUDP(std::string_view output, const Pids& pids) {
  std::vector<Flow> flows;
  for (const std::string& line : splitLines(output)) {
    std::vector<std::string> fields = splitFields(line);
    // Fields are protocol, local endpoint, remote endpoint and pid.
    if (fields.size() != 4 || !equalsIgnoreCaseAscii(fields[0], "UDP")) continue;
    std::uint32_t pid = 0;
    const std::string& text = fields[3];
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || !pids.contains(pid)) continue;
    auto remote = splitHostPort(fields[2]);
    if (!remote) continue;
    auto local = splitHostPort(fields[1]);
    // A local endpoint that does not parse gives local port 0.
    addGameFlow(flows, remote->first, remote->second, local ? local->second : 0);
  }
  return flows;
}

} // namespace rivanto
