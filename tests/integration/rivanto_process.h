// Starts the real rivanto for an integration test: no window, its data folder in a temporary
// ProgramData, the fake tools first on PATH (Linux). Reads the address it prints and talks to it
// only through its HTTP API.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/http_client.h"
#include "support/wait.h"

namespace rivanto::testing {

class RivantoProcess {
public:
  // env entries override the defaults; a value of "" removes the variable. Each entry of binds
  // (system path → stand-in file) lays the stand-in over the system's file in a mount namespace
  // of the program's own, for tools it runs by full path.
  // `command`, when given, is the program to start (a copy of rivanto) and its arguments; it is
  // not combined with binds. binds are Linux only; on Windows they are ignored.
  RivantoProcess(const std::string& programData, std::map<std::string, std::string> env = {},
                 std::map<std::string, std::string> binds = {},
                 std::vector<std::string> command = {});
  ~RivantoProcess();
  RivantoProcess(const RivantoProcess&) = delete;
  RivantoProcess& operator=(const RivantoProcess&) = delete;

  bool started() const { return !address_.empty(); }
  const std::string& url() const { return url_; }         // the printed interface address
  const std::string& address() const { return address_; } // "127.0.0.1:port"
  const std::string& token() const { return token_; }
  pid_t pid() const { return pid_; }

  Reply get(const std::string& path, bool withToken = true) const;
  Reply post(const std::string& path, const std::string& body, bool withToken = true) const;
  // A POST of a JSON body, its reply read as JSON; `error` gets the reply's "error" ("" on 200).
  Json postJson(const std::string& path, const Json& body, std::string* error = nullptr) const;
  Json state() const; // the state document

  void terminate(); // SIGTERM; on Windows Ctrl+Break, or under Wine the quit event
  int wait();       // exit status; -1 when killed by a signal
  bool running();   // not yet ended
  std::string output() const { return output_; }

private:
  // Appends what the program printed within `wait`; false once its output has ended.
  bool readOutput(std::chrono::milliseconds wait);
  // Reads the output until the address line, for at most 20 seconds.
  void awaitAddress();

  pid_t pid_ = -1;
#ifdef _WIN32
  void* process_ = nullptr; // HANDLE
  void* outPipe_ = nullptr; // HANDLE
#else
  int outFd_ = -1;
#endif
  bool reaped_ = false;
  int status_ = 0;
  std::string output_;
  std::string url_, address_, token_;
};

std::string readText(const std::string& path);
// The program under test's path as the program itself sees it (under Wine, the build's own path
// reached through drive Z:).
std::string programPath();
// The program's log in a test's data folder (the ProgramData it was given).
inline std::string logOf(const std::string& programData) {
  return readText(programData + "/ZUVEL/zuvel.log");
}

} // namespace rivanto::testing
