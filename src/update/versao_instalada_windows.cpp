// The version shown in Windows' list of installed programs follows the updates.
#include <filesystem>

#include "base/filestore.h"
#include "base/text.h"
#include "base/windows_registry.h"
#include "update/instalar.h"

namespace rivanto {

namespace {

constexpr const char* chaveDesinstalar =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Rivanto";

std::string pastaLimpa(const std::string& pasta) {
  std::filesystem::path p = pathFromUtf8(pasta).lexically_normal();
  std::string texto = pathToUtf8(p);
  while (texto.size() > 3 && (texto.ends_with('\\') || texto.ends_with('/')))
    texto.pop_back();
  return texto;
}

// The file system's own case-insensitive comparison, accents included.
bool mesmaPasta(const std::string& a, const std::string& b) {
  std::wstring x = toWide(pastaLimpa(a)), y = toWide(pastaLimpa(b));
  return CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(),
                              static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

// A copy running from another folder never changes the installed program's entry.
void marcarVersaoInstalada(const std::string& versao) {
  std::string exe = caminhoExe();
  if (exe.empty()) return;
  HKEY raiz = raizReg("HKLM");
  auto local = lerRegistro(raiz, chaveDesinstalar, "InstallLocation");
  if (!local || !local->existe || !std::holds_alternative<std::string>(local->valor)) return;
  std::string pastaDoExe = pathToUtf8(pathFromUtf8(exe).parent_path());
  if (!mesmaPasta(std::get<std::string>(local->valor), pastaDoExe)) return;
  auto atual = lerRegistro(raiz, chaveDesinstalar, "DisplayVersion");
  if (atual && atual->existe && atual->valor == Valor{versao}) return;
  (void)gravarRegistro(raiz, chaveDesinstalar, "DisplayVersion", Valor{versao});
}

} // namespace rivanto
