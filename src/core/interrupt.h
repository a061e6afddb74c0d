// A terminal user's Ctrl+C (or a service stop) ends the program through its orderly shutdown.
#pragma once

#include <functional>

namespace rivanto {

// Calls `handler` once on interrupt or termination requests; installed once at start.
void onInterrupt(std::function<void()> handler);

} // namespace rivanto
