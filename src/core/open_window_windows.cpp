#include "core/open_window.h"

#include "base/environment.h"
#include "base/filestore.h"
#include "base/process.h"

namespace rivanto {

void openWindow(const std::string& address) {
  for (const char* variable : {"ProgramFiles(x86)", "ProgramFiles"}) {
    // An unset variable would make the path relative to the current drive; that one is skipped.
    std::string programFiles = getEnv(variable);
    if (programFiles.empty()) continue;
    std::string edge = programFiles + "\\Microsoft\\Edge\\Application\\msedge.exe";
    if (!fileExists(edge)) continue;
    if (startDetached(edge, {"--app=" + address, "--window-size=1100,760"})) return;
  }
  // By full path: a bare "rundll32" would be looked up in the current folder and PATH first.
  (void)startDetached(systemTool("rundll32"), {"url.dll,FileProtocolHandler", address});
}

} // namespace rivanto
