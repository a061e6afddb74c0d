// What the small Windows stand-in tools of the tests share: their arguments, reading an
// environment variable, UTF-8 for their log lines, and the comma-separated words of their MODE
// variable.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fake {

inline std::wstring variable(const wchar_t* name) {
  wchar_t value[32768];
  DWORD size = GetEnvironmentVariableW(name, value, 32768);
  return size > 0 && size < 32768 ? std::wstring(value, size) : std::wstring();
}

inline std::string utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The arguments after the program's own name, read as CommandLineToArgvW reads them.
inline std::vector<std::wstring> arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args(wide + 1, wide + count);
  LocalFree(wide);
  return args;
}

// Appends the arguments, one line each, to `log` (nothing when it is empty).
inline void logArguments(const std::wstring& log, const std::vector<std::wstring>& args) {
  if (log.empty()) return;
  std::ofstream out(std::filesystem::path(log), std::ios::binary | std::ios::app);
  for (const auto& arg : args)
    out << utf8(arg) << "\n";
}

// Whether `word` is one of the comma-separated words of `mode`.
inline bool has(const std::wstring& mode, const std::wstring& word) {
  std::wstringstream words(mode);
  std::wstring item;
  while (std::getline(words, item, L','))
    if (item == word) return true;
  return false;
}

} // namespace fake
