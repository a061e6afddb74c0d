#include "window/window.h"

namespace rivanto {

// No embedded view is built yet, so the caller falls back to a browser window.
bool showWindow(const std::string&, const Sinal&) {
  return false;
}

} // namespace rivanto
