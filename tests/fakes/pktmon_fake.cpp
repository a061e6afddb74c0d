// A stand-in for PktMon.exe and logman.exe (Windows only), copied under those names. It appends
// "<name> <arguments...>" to the file named by FAKE_PKTMON_LOG, keeps the filters it holds in
// that file's ".filters" companion, and behaves as the comma-separated words of FAKE_PKTMON_MODE
// say:
//   filter-fails     "filter add" fails
//   start-fails      every "start" fails with "driver ocupado"
//   start-fails-once the first "start" fails with "driver ocupado"
//   no-space         "start" fails with "There is not enough space on the disk."
//   silent-retry     with start-fails: the second and later failed starts print nothing
//   stop-fails       "stop" fails
//   empty            "start" leaves an empty recording
//   no-etl2txt       "etl2txt" is an unknown command
//   no-format        "format" fails
// "start" writes a small recording at its --file-name; "etl2txt" and "format" copy the file named
// by FAKE_PKTMON_TEXT to the output path. Failures print a line and exit with 1.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_tool.h"

namespace {

using fake::arguments;
using fake::has;
using fake::utf8;
using fake::variable;

std::wstring after(const std::vector<std::wstring>& args, const std::wstring& flag) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag) return args[i + 1];
  return {};
}

int fail(const char* message) {
  std::printf("%s\n", message);
  return 1;
}

} // namespace

int main() {
  std::vector<std::wstring> args = arguments();
  std::wstring log = variable(L"FAKE_PKTMON_LOG");
  std::wstring mode = variable(L"FAKE_PKTMON_MODE");

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = std::filesystem::path(self).stem().wstring();
  for (wchar_t& c : name)
    c = static_cast<wchar_t>(towlower(c));
  {
    std::ofstream out(std::filesystem::path(log), std::ios::app | std::ios::binary);
    std::string line = utf8(name);
    for (const std::wstring& arg : args) {
      line += ' ';
      line += utf8(arg);
    }
    out << line << "\n";
  }
  if (name != L"pktmon" || args.empty()) return 0;

  const std::wstring& command = args[0];
  std::filesystem::path filters = std::filesystem::path(log + L".filters");
  if (command == L"filter" && args.size() > 1 && args[1] == L"add") {
    if (has(mode, L"filter-fails")) return fail("Filtro rejeitado: porta invalida");
    std::ofstream(filters, std::ios::app | std::ios::binary) << utf8(args.at(2)) << "\n";
    return 0;
  }
  if (command == L"filter" && args.size() > 1 && args[1] == L"remove") {
    std::ofstream(filters, std::ios::trunc | std::ios::binary);
    return 0;
  }
  if (command == L"start") {
    std::filesystem::path starts = std::filesystem::path(log + L".starts");
    int earlier = 0;
    std::ifstream(starts) >> earlier;
    std::ofstream(starts, std::ios::trunc) << earlier + 1;
    if (has(mode, L"no-space")) return fail("There is not enough space on the disk.");
    if (has(mode, L"start-fails") || (has(mode, L"start-fails-once") && earlier == 0)) {
      if (has(mode, L"silent-retry") && earlier > 0) return 1;
      return fail("driver ocupado");
    }
    std::ofstream recording(std::filesystem::path(after(args, L"--file-name")),
                            std::ios::trunc | std::ios::binary);
    if (!has(mode, L"empty")) recording << "ETL";
    return 0;
  }
  if (command == L"stop") return has(mode, L"stop-fails") ? fail("nada para parar") : 0;
  if (command == L"etl2txt" || command == L"format") {
    if (command == L"etl2txt" && has(mode, L"no-etl2txt")) return fail("comando desconhecido");
    if (command == L"format" && has(mode, L"no-format")) return fail("formato indisponivel");
    std::wstring out = after(args, command == L"etl2txt" ? L"--out" : L"-o");
    std::error_code error;
    std::filesystem::copy_file(std::filesystem::path(variable(L"FAKE_PKTMON_TEXT")),
                               std::filesystem::path(out),
                               std::filesystem::copy_options::overwrite_existing, error);
    return error ? fail("conversao falhou") : 0;
  }
  return 0;
}
