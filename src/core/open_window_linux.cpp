#include "core/open_window.h"

#include "base/environment.h"
#include "base/process.h"

namespace rivanto {

// The desktop's default browser, when there is a desktop at all.
void openWindow(const std::string& address) {
  if (getEnv("DISPLAY").empty() && getEnv("WAYLAND_DISPLAY").empty()) return;
  (void)startDetached(systemTool("xdg-open"), {address});
}

} // namespace rivanto
