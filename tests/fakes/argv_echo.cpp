// Prints each argument it was given on a line of its own, between brackets, as UTF-8; writes a
// line to standard error when given "stderr", waits a minute when given "wait", and exits with
// N when given "exit=N". On Windows
// it reads its arguments with CommandLineToArgvW, the reading the process runner must satisfy.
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
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size) - 1);
    args.push_back(text);
  }
  LocalFree(wide);
  return args;
}
#else
static std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}
#endif

int main(int argc, char** argv) {
  int status = 0;
  for (const std::string& arg : arguments(argc, argv)) {
    std::printf("[%s]\n", arg.c_str());
    if (arg.rfind("exit=", 0) == 0) status = std::atoi(arg.c_str() + 5);
    if (arg == "stderr") std::fprintf(stderr, "to-stderr\n");
    if (arg == "wait") std::this_thread::sleep_for(std::chrono::minutes(1));
    std::fflush(stdout);
  }
  return status;
}
