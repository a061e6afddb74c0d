/*
 * Every value crosses the wide-character API and is converted to UTF-8 at the boundary. Buffers
 * are sized by asking the API first or by growing until the result fits. PATH lookups accept only
 * absolute folders and add ".exe" to names without a dot, and system tools resolve under the
 * system directory.
 */
#include "base/environment.h"

#include <windows.h>

#include <shellapi.h>

#include <vector>

#include "base/text.h"

namespace rivanto {

std::string getEnv(const std::string& name) {
  std::wstring wide = toWide(name);
  // A call with no buffer returns the size needed including the terminator; 0 means unset or
  // empty.
  DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  // The second call returns the length without the terminator, so the resize drops it.
  size = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(size);
  return fromWide(value);
}

std::string homeDir() {
  return getEnv("USERPROFILE");
}

std::string ownExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut short; the buffer doubles, 260 to
    // 520, and the call repeats.
    if (length < buffer.size()) return fromWide({buffer.data(), length});
    buffer.resize(buffer.size() * 2);
  }
}

// argc and argv are ignored; the wide command line gives Unicode arguments, and entry 0, the
// program itself, is skipped.
std::vector<std::string> commandLineArgs(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i)
    args.push_back(fromWide(wide[i]));
  if (wide) LocalFree(wide);
  return args;
}

unsigned long ownProcessId() {
  return GetCurrentProcessId();
}

std::string nomeDoUsuario() {
  wchar_t name[257];
  DWORD size = 257;
  // On success size counts the terminator, hence size - 1.
  std::string found = GetUserNameW(name, &size) && size > 0 ? fromWide({name, size - 1}) : "";
  if (found.empty()) found = getEnv("USERNAME");
  std::size_t cut = found.find_last_of("\\/");
  return cut == std::string::npos ? found : found.substr(cut + 1);
}

bool isElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                  elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

std::string findOnPath(const std::string& name) {
  // Names with a separator or drive colon are refused rather than looked up.
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos) return {};
  // "tool" becomes "tool.exe", while "tool.cmd" is kept as it is.
  std::string file = name.find('.') == std::string::npos ? name + ".exe" : name;
  std::string path = getEnv("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    start = end + 1;
    // Only absolute folders ("C:\..." or "\\server\..."), never the current one.
    bool absolute =
        (folder.size() > 2 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) ||
        folder.starts_with("\\\\");
    if (!absolute) continue;
    std::string candidate = joinPath(folder, file);
    DWORD attributes = GetFileAttributesW(toWide(candidate).c_str());
    // Any entry that is not a folder counts; whether it can run is not checked.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return candidate;
  }
  return {};
}

std::string systemTool(const std::string& name) {
  wchar_t folder[MAX_PATH];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A length at or above MAX_PATH is the size that would be needed, so the buffer was too small.
  if (length == 0 || length >= MAX_PATH) return {};
  std::string file = name.find('.') == std::string::npos ? name + ".exe" : name;
  return joinPath(fromWide({folder, length}), file);
}

} // namespace rivanto
