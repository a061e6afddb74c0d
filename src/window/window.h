// The application window: a frameless embedded browser view of the interface.
#pragma once

#include <string>

#include "base/sinal.h"

namespace rivanto {

// Shows the window on the address and blocks while it is open; closes it when `quit` closes.
// Returns true when the window ran and was closed, false when it cannot be shown at all.
bool showWindow(const std::string& address, const Sinal& quit);

} // namespace rivanto
