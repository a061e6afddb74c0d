// Name lookup through the system's resolver with a time limit: the lookup itself cannot be
// cancelled, so it runs in a thread of its own that is left to finish when the limit passes.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/erro.h"

namespace rivanto {

// The addresses of `host`, IPv4 and IPv6 as text, in the order the resolver gave them. Fails
// when the lookup fails or does not end within `limit`.
Result<std::vector<std::string>> resolveName(const std::string& host,
                                             std::chrono::milliseconds limit);

} // namespace rivanto
