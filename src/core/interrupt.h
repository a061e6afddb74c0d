// A terminal user's Ctrl+C, a termination signal or, on Windows, the uninstaller's request ends
// the program through its orderly shutdown.
#pragma once

#include <functional>

namespace rivanto {

// Calls `handler` once on interrupt or termination requests; installed once at start.
void onInterrupt(std::function<void()> handler);

} // namespace rivanto
