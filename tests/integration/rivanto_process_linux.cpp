/*
 * Linux half of RivantoProcess. The constructor builds the environment and argv, spawns the
 * program with its stdout on a pipe, then reads until the address line. readOutput polls that
 * pipe. running and wait reap the child once and cache its status in status_, and reaped_ stops a
 * second reap or signal. The destructor kills the child if it has not been reaped yet.
 */
#include "integration/rivanto_process.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace rivanto::testing {

std::string programPath() {
  return RIVANTO_BIN;
}

RivantoProcess::RivantoProcess(const std::string& programData,
                               std::map<std::string, std::string> overrides,
                               std::map<std::string, std::string> binds,
                               std::vector<std::string> command) {
  // The test's own environment goes into a map so later steps can override entries by name.
  // Entries without '=' are dropped.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Defaults: no window, ProgramData and HOME in the test folder, the fakes folder first on PATH,
  // and no display variables.
  env.insert_or_assign("ZUVEL_NO_WINDOW", std::string("1"));
  env["ProgramData"] = programData;
  env["HOME"] = programData;
  std::string path = RIVANTO_FAKES_BIN;
  path.append(":").append(env["PATH"]);
  env["PATH"] = path;
  env.erase("DISPLAY");
  env.erase("WAYLAND_DISPLAY");
  // Overrides are applied last, so they win over every default. An empty value removes the
  // variable.
  for (auto& [key, value] : overrides) {
    if (value.empty())
      env.erase(key);
    else
      env[key] = value;
  }
  std::vector<std::string> entries;
  for (auto& [key, value] : env)
    entries.push_back(key + "=" + value);
  // envp points into the strings in entries, so entries must live until posix_spawn returns.
  std::vector<char*> envp;
  for (auto& entry : entries)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child except the write end, which is duplicated onto
  // fd 1. If the pipe fails, pid_ stays -1.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> args =
      command.empty() ? std::vector<std::string>{programPath()} : command;
  // With binds, any command is ignored. sh gets RIVANTO_BIN as $0 and source/target pairs as $1,
  // $2, and so on. For example, {"/usr/bin/x": "/tmp/f"} runs mount --bind /tmp/f /usr/bin/x, then
  // execs the program.
  if (!binds.empty()) {
    // unshare and sh exec in turn, so the pid is the program's own.
    args = {"/usr/bin/unshare",
            "-m",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            "while [ $# -gt 0 ]; do /usr/bin/mount --bind \"$1\" \"$2\" || exit 1; shift 2; "
            "done; exec \"$0\"",
            RIVANTO_BIN};
    for (const auto& [target, source] : binds) {
      args.push_back(source);
      args.push_back(target);
    }
  }
  std::vector<char*> argv;
  for (auto& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawn does no PATH search, so args[0] must be a full path.
  int spawned = posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  outFd_ = fds[0];
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  awaitAddress();
}

bool RivantoProcess::readOutput(std::chrono::milliseconds wait) {
  pollfd p{outFd_, POLLIN, 0};
  // A timeout or a poll error counts as output still open.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(outFd_, buffer, sizeof buffer);
  // Zero means every writer has closed (end of output).
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

RivantoProcess::~RivantoProcess() {
  // SIGKILL followed by a reap, so no zombie outlives the test.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (outFd_ >= 0) ::close(outFd_);
}

void RivantoProcess::terminate() {
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGTERM);
}

bool RivantoProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    reaped_ = true;
    // Exit code, or -1 when the child was ended by a signal.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  return true;
}

int RivantoProcess::wait() {
  if (pid_ <= 0) return -1;
  if (!reaped_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return status_;
}

} // namespace rivanto::testing
