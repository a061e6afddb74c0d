/*
 * Keeps per-game files of learned server ranges and answers the address questions that discovery
 * asks. Each file holds one CIDR range per line, and reading keeps only the lines that parse as a
 * range. addLearned reads the file, appends, drops duplicates and rewrites the whole file, all
 * under learnedMu, so two additions made at once cannot lose each other's ranges. routesFor merges
 * a game's catalogue routes, copied under catalogMu, with its learned file. uncovered turns
 * addresses that no range holds into the /24 blocks that addLearned stores.
 */
#include "discovery/learn.h"

#include <unordered_set>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/ipaddr.h"
#include "base/text.h"

namespace rivanto {

std::mutex learnedMu;

namespace {

// A hand-edited file may hold anything; a line longer than this is not a range and is skipped.
constexpr std::size_t maxLine = 64 * 1024;

// Keeps the first occurrence and its position, so {"a", "b", "a"} gives {"a", "b"}.
std::vector<std::string> withoutDuplicates(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& item : list)
    if (seen.insert(item).second) out.push_back(item);
  return out;
}

// The file's valid ranges; the caller holds learnedMu.
std::vector<std::string> readLearned(const std::string& key, const std::string& folder) {
  std::vector<std::string> ranges;
  // An empty key names no file, so nothing is read.
  if (key.empty()) return ranges;
  auto text = readFile(learnedPath(key, folder));
  if (!text) return ranges;
  for (const std::string& line : splitLines(*text)) {
    // The length test comes before trimming, so an oversized line is never copied or parsed.
    if (line.size() > maxLine) continue;
    std::string_view range = trimSpace(line);
    if (parseCidr(range)) ranges.emplace_back(range);
  }
  return ranges;
}

// The ranges that are not public, in the order they are tested.
const std::vector<IpNet>& notPublic() {
  // Built once, on the first call; later calls reuse the parsed list.
  static const std::vector<IpNet> list = [] {
    std::vector<IpNet> nets;
    for (const char* cidr :
         {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8", "169.254.0.0/16",
          "224.0.0.0/4", "0.0.0.0/32", "100.64.0.0/10", "255.0.0.0/8"})
      nets.push_back(*parseCidr(cidr));
    return nets;
  }();
  return list;
}

} // namespace

std::string learnedPath(const std::string& key, const std::string& folder) {
  return joinPath(folder, "rotas-" + key + ".txt");
}

std::string learnedPath(const std::string& key) {
  return learnedPath(key, dataDir());
}

std::vector<std::string> loadLearned(const std::string& key, const std::string& folder) {
  // readLearned expects learnedMu to be held, so the public entry point takes it.
  std::lock_guard lock(learnedMu);
  return readLearned(key, folder);
}

std::vector<std::string> loadLearned(const std::string& key) {
  // An empty key returns here, before dataDir is looked up.
  if (key.empty()) return {};
  return loadLearned(key, dataDir());
}

Result<> addLearned(const std::string& key, const std::vector<std::string>& ranges,
                    const std::string& folder) {
  std::lock_guard lock(learnedMu);
  // Stored ranges come first and new ones after them, so a new range that is already stored keeps
  // its old place. New ranges are not validated here, but a malformed one is dropped on the next
  // read.
  std::vector<std::string> all = readLearned(key, folder);
  all.insert(all.end(), ranges.begin(), ranges.end());
  std::string text;
  for (const std::string& range : withoutDuplicates(all))
    text += range + "\n";
  // The file is replaced as a whole; on failure the caller gets the error.
  return writeFileAtomic(learnedPath(key, folder), text);
}

Result<> addLearned(const std::string& key, const std::vector<std::string>& ranges) {
  return addLearned(key, ranges, dataDir());
}

std::vector<std::string> routesFor(const Game& game, const std::string& folder) {
  std::vector<std::string> all;
  {
    // Routes can grow while the program runs, so they are copied under catalogMu before any use.
    std::lock_guard lock(catalogMu);
    all = game.Routes;
  }
  std::vector<std::string> learned = loadLearned(game.LearnKey, folder);
  all.insert(all.end(), learned.begin(), learned.end());
  return withoutDuplicates(all);
}

std::vector<std::string> routesFor(const Game& game) {
  // With an empty LearnKey, loadLearned returns nothing without touching a folder, so the data
  // folder is not looked up.
  if (game.LearnKey.empty()) return routesFor(game, std::string());
  return routesFor(game, dataDir());
}

bool isPublicIPv4(const std::string& address) {
  auto ip = parseIp(address);
  // IPv6 addresses are rejected here, before any range is tested.
  if (!ip || !ip->v4) return false;
  for (const IpNet& net : notPublic())
    if (net.contains(*ip)) return false;
  return true;
}

bool covered(const std::string& address, const std::vector<std::string>& ranges) {
  auto ip = parseIp(address);
  if (!ip) return false;
  for (const std::string& range : ranges) {
    auto net = parseCidr(range);
    // A range that fails to parse is skipped, not treated as an error.
    if (net && net->contains(*ip)) return true;
  }
  return false;
}

std::vector<std::string> uncovered(const std::vector<std::string>& addresses,
                                   const std::vector<std::string>& ranges) {
  std::vector<std::string> missing;
  std::unordered_set<std::string> seen;
  for (const std::string& address : addresses) {
    // Covered addresses are skipped, and so are addresses that parseIPv4 rejects, so IPv6 never
    // yields a block.
    if (covered(address, ranges)) continue;
    auto ipv4 = parseIPv4(address);
    if (!ipv4) continue;
    std::string block = ipv4Text({(*ipv4)[0], (*ipv4)[1], (*ipv4)[2], 0}) + "/24";
    if (seen.insert(block).second) missing.push_back(block);
  }
  return missing;
}

} // namespace rivanto
