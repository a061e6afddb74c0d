// A stand-in for the console tools PC tuning runs (powercfg.exe, powershell.exe; Windows only),
// copied under their names. It appends "<name> [arg] [arg]..." to the file named by
// FAKE_CONSOLE_LOG, the brackets showing where each argument begins and ends, then answers
// from the folder named by FAKE_CONSOLE_ANSWERS: when line N (from 1) of its "keys.txt" is
// "<name> [arg]..." as logged, it writes N.out to its output byte for byte and exits with the
// number in N.code (0 when there is none). A key ending in "*" answers every line that begins
// with what comes before it. A command line with no answer prints nothing and exits with 1.
#include <windows.h>

#include <shellapi.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fake_tool.h"

namespace {

using fake::utf8;
using fake::variable;

std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main() {
  std::vector<std::wstring> args = fake::arguments();

  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring name = std::filesystem::path(self).stem().wstring();
  for (wchar_t& c : name)
    c = static_cast<wchar_t>(towlower(c));
  std::string line = utf8(name);
  for (const std::wstring& arg : args)
    line += " [" + utf8(arg) + "]";
  std::ofstream(std::filesystem::path(variable(L"FAKE_CONSOLE_LOG")),
                std::ios::app | std::ios::binary)
      << line << "\n";

  std::filesystem::path answers(variable(L"FAKE_CONSOLE_ANSWERS"));
  std::istringstream keys(readAll(answers / "keys.txt"));
  int number = 0;
  for (std::string key; std::getline(keys, key);) {
    ++number;
    if (!key.empty() && key.back() == '\r') key.pop_back();
    bool prefix = !key.empty() && key.back() == '*';
    if (prefix ? !line.starts_with(key.substr(0, key.size() - 1)) : key != line) continue;
    std::string output = readAll(answers / (std::to_string(number) + ".out"));
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()),
              &written, nullptr);
    int code = 0;
    std::ifstream(answers / (std::to_string(number) + ".code")) >> code;
    return code;
  }
  return 1;
}
