#include "window/window.h"

namespace rivanto {

// On Linux the interface opens in the desktop's browser (the caller's fallback).
bool showWindow(const std::string&, const Sinal&) {
  return false;
}

} // namespace rivanto
