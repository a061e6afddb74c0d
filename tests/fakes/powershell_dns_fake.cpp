// A stand-in for powershell.exe in the DNS tests (Windows only). Appends its arguments, one line
// each, to the file named by FAKE_PS_DNS_LOG; prints FAKE_PS_DNS_SAIDA and exits with the number
// in FAKE_PS_DNS_CODIGO (0 when unset).
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_tool.h"

using fake::utf8;
using fake::variable;

int main() {
  std::vector<std::wstring> args = fake::arguments();

  fake::logArguments(variable(L"FAKE_PS_DNS_LOG"), args);
  std::string saida = utf8(variable(L"FAKE_PS_DNS_SAIDA"));
  std::fwrite(saida.data(), 1, saida.size(), stdout);
  std::wstring codigo = variable(L"FAKE_PS_DNS_CODIGO");
  return codigo.empty() ? 0 : std::stoi(codigo);
}
