#include <windows.h>

#include "base/environment.h"
#include "base/process.h"
#include "base/text.h"
#include "pc/abrir_pasta.h"

namespace rivanto {

Result<> abrirPasta(const std::string& pasta) {
  // Explorer lives in the Windows folder itself, not in the system folder.
  wchar_t folder[MAX_PATH];
  UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return falha("não achei a pasta do Windows");
  auto started = startDetached(joinPath(fromWide({folder, length}), "explorer.exe"), {pasta});
  if (!started) return std::unexpected(started.error());
  return {};
}

} // namespace rivanto
