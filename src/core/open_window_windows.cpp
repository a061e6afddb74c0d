#include "core/open_window.h"

#include "base/environment.h"
#include "base/filestore.h"
#include "base/process.h"

namespace rivanto {

void openWindow(const std::string& address) {
  for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
    std::string edge = getEnv(variable) + "\\Microsoft\\Edge\\Application\\msedge.exe";
    if (!fileExists(edge)) continue;
    if (startDetached(edge, {"--app=" + address, "--window-size=1100,760"})) return;
  }
  (void)startDetached("rundll32", {"url.dll,FileProtocolHandler", address});
}

} // namespace rivanto
