// The fallback window when the embedded one is unavailable: a browser on the interface address.
#pragma once

#include <string>

namespace rivanto {

void openWindow(const std::string& address);

} // namespace rivanto
