// A game's route set (its catalogue ranges, the live relay ranges added at run time, and the
// ranges learned from its traffic), the learned-ranges files, and the address tests that
// discovery relies on.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/erro.h"
#include "catalog/catalog.h"

namespace rivanto {

// Serialises the reading and writing of the learned-ranges files.
extern std::mutex learnedMu;

// "rotas-<key>.txt" in the given folder (the data folder when none is given).
std::string learnedPath(const std::string& key, const std::string& folder);
std::string learnedPath(const std::string& key);

// The learned ranges in file order; empty for an empty key or a missing or unreadable file.
std::vector<std::string> loadLearned(const std::string& key, const std::string& folder);
std::vector<std::string> loadLearned(const std::string& key);

// Appends new ranges after the stored ones, without duplicates, and rewrites the file.
Result<> addLearned(const std::string& key, const std::vector<std::string>& ranges,
                    const std::string& folder);
Result<> addLearned(const std::string& key, const std::vector<std::string>& ranges);

// The game's current ranges followed by its learned ones, duplicates dropped; a fresh list.
std::vector<std::string> routesFor(const Game& game, const std::string& folder);
std::vector<std::string> routesFor(const Game& game);

// True only for a public IPv4 address (an IPv4-mapped IPv6 form counts as its IPv4 address).
bool isPublicIPv4(const std::string& address);
// True when some range of the list holds the address; malformed ranges are skipped.
bool covered(const std::string& address, const std::vector<std::string>& ranges);
// The /24 ranges of the IPv4 addresses that no range holds, once each, in order of appearance.
std::vector<std::string> uncovered(const std::vector<std::string>& addresses,
                                   const std::vector<std::string>& ranges);

} // namespace rivanto
