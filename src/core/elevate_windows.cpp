#include "core/elevate.h"

#include <windows.h>

#include <shellapi.h>

#include "base/environment.h"
#include "base/text.h"

namespace rivanto {

bool ensureAdmin(const std::vector<std::string>& args) {
  if (isElevated()) return true;
  std::string parameters;
  for (const auto& arg : args) {
    if (!parameters.empty()) parameters += ' ';
    parameters += arg;
  }
  std::wstring exe = toWide(ownExecutablePath());
  std::wstring wideParameters = toWide(parameters);
  HINSTANCE result =
      ShellExecuteW(nullptr, L"runas", exe.c_str(), wideParameters.c_str(), nullptr, SW_SHOWNORMAL);
  // Values above 32 mean the elevated copy started; otherwise (declined prompt) go on unelevated.
  return reinterpret_cast<INT_PTR>(result) <= 32;
}

} // namespace rivanto
