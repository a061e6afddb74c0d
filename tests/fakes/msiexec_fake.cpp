// A stand-in for msiexec.exe (Windows only). Appends its arguments, one line each, to the file
// named by FAKE_MSIEXEC_LOG and copies the package it was given ("/i PATH") to that file's ".msi"
// companion, so a test sees exactly what was handed over. FAKE_MSIEXEC_MODE holds comma-separated
// words:
//   installs   creates WireGuard\wireguard.exe under the folder FAKE_MSIEXEC_PROGRAMFILES names,
//              as the real package does under Program Files (Wine sets ProgramFiles afresh in
//              every process, so the test's own value would not reach here)
//   fails      prints "Erro 1603 na instalação" and exits with 1603
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_tool.h"

using fake::has;
using fake::variable;

int main() {
  std::vector<std::wstring> args = fake::arguments();

  std::wstring log = variable(L"FAKE_MSIEXEC_LOG");
  fake::logArguments(log, args);
  if (!log.empty() && args.size() >= 2 && args[0] == L"/i") {
    std::error_code ignored;
    std::filesystem::copy_file(args[1], std::filesystem::path(log + L".msi"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  std::wstring mode = variable(L"FAKE_MSIEXEC_MODE");
  if (has(mode, L"installs")) {
    std::filesystem::path folder =
        std::filesystem::path(variable(L"FAKE_MSIEXEC_PROGRAMFILES")) / L"WireGuard";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / L"wireguard.exe", std::ios::binary) << "MZ";
  }
  if (has(mode, L"fails")) {
    std::fputs("Erro 1603 na instala\xc3\xa7\xc3\xa3o\r\n", stdout);
    return 1603;
  }
  return 0;
}
