#include "integration/rivanto_process.h"

#include <windows.h>

#include <cwctype>
#include <thread>

#include "base/text.h"

namespace rivanto::testing {

namespace {

// The build runs on Linux and passes its own paths; under Wine, drive Z: is the Unix root.
std::string windowsPath(std::string path) {
  if (!path.starts_with("/")) return path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

// Environment names are case-insensitive on Windows ("Path" and "PATH" are one variable), and
// the block CreateProcess takes is sorted that way.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};
using Environment = std::map<std::wstring, std::wstring, NoCase>;

Environment currentEnvironment() {
  Environment env;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
    std::wstring text = entry;
    auto eq = text.find(L'=', 1); // names such as "=C:" start with '='
    if (eq != std::wstring::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  return env;
}

std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE handle(void* h) {
  return static_cast<HANDLE>(h);
}

} // namespace

std::string programPath() {
  return windowsPath(RIVANTO_BIN);
}

RivantoProcess::RivantoProcess(const std::string& programData,
                               std::map<std::string, std::string> overrides,
                               std::map<std::string, std::string>,
                               std::vector<std::string> command) {
  Environment env = currentEnvironment();
  env[L"ZUVEL_NO_WINDOW"] = L"1";
  env[L"ProgramData"] = toWide(programData);
  for (auto& [key, value] : overrides) {
    if (value.empty())
      env.erase(toWide(key));
    else
      env[toWide(key)] = toWide(value);
  }
  std::wstring block;
  for (auto& [key, value] : env)
    block += key + L"=" + value + L'\0';
  block += L'\0';

  std::vector<std::string> args =
      command.empty() ? std::vector<std::string>{programPath()} : command;
  std::wstring commandLine;
  for (const auto& arg : args)
    commandLine += (commandLine.empty() ? L"" : L" ") + quoted(toWide(arg));

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  outPipe_ = readEnd;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  // A process group of its own, so a Ctrl+Break reaches the program and not this test.
  BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, block.data(),
                                nullptr, &startup, &info);
  CloseHandle(writeEnd);
  if (!created) return;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = static_cast<pid_t>(info.dwProcessId);
  awaitAddress();
}

RivantoProcess::~RivantoProcess() {
  if (process_ != nullptr) {
    if (!reaped_) {
      // Asked to quit first, as the page does: it takes down what it set up in the prefix (the
      // tunnel's service) and, in a coverage build, writes its counts. Ended if it does not go.
      if (started()) post("/api/quit", "");
      if (WaitForSingleObject(handle(process_), 15000) != WAIT_OBJECT_0)
        TerminateProcess(handle(process_), 1);
      wait();
    }
    CloseHandle(handle(process_));
  }
  if (outPipe_ != nullptr) CloseHandle(handle(outPipe_));
}

bool RivantoProcess::readOutput(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  do {
    DWORD available = 0;
    if (!PeekNamedPipe(handle(outPipe_), nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0) {
      char buffer[4096];
      DWORD n = 0;
      if (!ReadFile(handle(outPipe_), buffer, sizeof buffer, &n, nullptr) || n == 0) return false;
      output_.append(buffer, n);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return true;
}

// Ctrl+Break reaches the program through a console it shares with this test. Wine delivers no
// console control events (the call fails), so there the request goes through the named event
// the uninstaller signals, which ends the program through the same orderly shutdown.
void RivantoProcess::terminate() {
  if (process_ == nullptr || reaped_) return;
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_))) return;
  HANDLE quit = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Global\\ZuvelEncerrar");
  if (quit == nullptr) return;
  SetEvent(quit);
  CloseHandle(quit);
}

bool RivantoProcess::running() {
  if (process_ == nullptr || reaped_) return false;
  if (WaitForSingleObject(handle(process_), 0) != WAIT_OBJECT_0) return true;
  wait();
  return false;
}

int RivantoProcess::wait() {
  if (process_ == nullptr) return -1;
  if (!reaped_) {
    WaitForSingleObject(handle(process_), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handle(process_), &code);
    reaped_ = true;
    status_ = static_cast<int>(code);
  }
  return status_;
}

} // namespace rivanto::testing
