// What the small Windows stand-in tools of the tests share: reading an environment variable,
// UTF-8 for their log lines, and the comma-separated words of their MODE variable.
#pragma once

#include <windows.h>

#include <sstream>
#include <string>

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

// Whether `word` is one of the comma-separated words of `mode`.
inline bool has(const std::wstring& mode, const std::wstring& word) {
  std::wstringstream words(mode);
  std::wstring item;
  while (std::getline(words, item, L','))
    if (item == word) return true;
  return false;
}

} // namespace fake
