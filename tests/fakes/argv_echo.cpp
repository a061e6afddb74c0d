// Prints each argument it was given on a line of its own, between brackets, as UTF-8; writes a
// line to standard error when given "stderr", waits a minute when given "wait" (then prints
// "waited"), and exits with N when given "exit=N". Given "child", it starts a copy of itself that
// waits a minute with the same standard output and error, and prints "child=PID"; that copy prints
// "[wait]" once it runs. Given "to=PATH" first, it prints to that file instead (a program started
// with its outputs on the null device can still be seen). On Windows it reads its arguments with
// CommandLineToArgvW, the reading the process runner must satisfy; given "oem" first, it prints in
// the console's code page instead of UTF-8, as Windows' own console tools do into a pipe.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

static std::vector<std::string> arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  UINT codePage = count > 1 && std::wstring(wide[1]) == L"oem" ? CP_OEMCP : CP_UTF8;
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    int size = WideCharToMultiByte(codePage, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size) - 1);
    args.push_back(text);
  }
  LocalFree(wide);
  return args;
}

static unsigned long startWaitingChild() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" wait";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info))
    return 0;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}
#else
#include <spawn.h>

extern char** environ;

static unsigned long startWaitingChild() {
  char self[] = "/proc/self/exe", name[] = "argv_echo", wait[] = "wait";
  char* argv[] = {name, wait, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return 0;
  return static_cast<unsigned long>(pid);
}

static std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}
#endif

int main(int argc, char** argv) {
  int status = 0;
  std::vector<std::string> args = arguments(argc, argv);
  if (!args.empty() && args[0].rfind("to=", 0) == 0 &&
      !std::freopen(args[0].c_str() + 3, "wb", stdout))
    return 99;
  for (const std::string& arg : args) {
    std::printf("[%s]\n", arg.c_str());
    if (arg.rfind("exit=", 0) == 0) status = std::atoi(arg.c_str() + 5);
    if (arg == "stderr") std::fprintf(stderr, "to-stderr\n");
    if (arg == "wait") {
      std::this_thread::sleep_for(std::chrono::minutes(1));
      std::printf("waited\n");
    }
    if (arg == "child") std::printf("child=%lu\n", startWaitingChild());
    std::fflush(stdout);
  }
  return status;
}
