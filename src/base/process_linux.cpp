#include "base/process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/environment.h"

extern char** environ;

namespace rivanto {

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// The program in full: a bare name is looked up in PATH's absolute folders only, never in the
// current folder (which an empty or relative PATH entry would make posix_spawnp search).
std::string resolve(const std::string& program) {
  return program.find('/') != std::string::npos ? program : findOnPath(program);
}

// A child gets its three standard streams and nothing else of this process: a descriptor
// someone forgot to mark close-on-exec (a socket, a file in the data folder) stays here.
void closeTheRest(posix_spawn_file_actions_t& actions) {
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
}

// A descriptor that becomes readable when the process ends; -1 where the kernel has none, and
// the wait below then looks again every few milliseconds.
int processDescriptor(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Whether the child has ended. Its status is left uncollected, so its id (and its process
// group's) cannot be given to another process before it is ended below.
bool ended(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    if (errno != EINTR) return true;
  return info.si_pid == pid;
}

int millisecondsLeft(Clock::time_point end) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

enum class Leitura { dados, vazio, fim };

// One read of what the pipe holds now, without waiting.
Leitura readSome(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      return Leitura::dados;
    }
    if (n == 0) return Leitura::fim;
    if (errno == EINTR) continue;
    return errno == EAGAIN ? Leitura::vazio : Leitura::fim;
  }
}

} // namespace

Execucao runHidden(const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  Execucao result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.erro = Erro{program + ": " + std::strerror(errno)};
    return result;
  }
  // Only this end waits on nothing: the child's end stays blocking, as programs expect.
  ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  closeTheRest(actions);
  // A process group of its own, so the deadline can end everything the tool started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  auto argv = argvOf(program, args);
  pid_t pid = 0;
  std::string path = resolve(program);
  int spawned = path.empty()
                    ? ENOENT
                    : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    result.erro = Erro{program + ": " + std::strerror(spawned)};
    return result;
  }

  // Read until the tool itself ends, not until the pipe closes: a background child it leaves
  // behind may hold the pipe open for as long as it lives.
  int exitFd = processDescriptor(pid);
  bool open = true, expired = false;
  for (;;) {
    if (ended(pid)) {
      // What it wrote before ending is in the pipe; take that much and no more.
      for (std::size_t limit = 0; open && limit < 16; ++limit)
        open = readSome(pipeFds[0], result.saida) == Leitura::dados;
      break;
    }
    int left = millisecondsLeft(end);
    if (left == 0) {
      expired = true;
      break;
    }
    pollfd watched[2] = {{open ? pipeFds[0] : -1, POLLIN, 0}, {exitFd, POLLIN, 0}};
    if (::poll(watched, 2, exitFd >= 0 ? left : std::min(left, 20)) > 0 && open &&
        watched[0].revents != 0)
      open = readSome(pipeFds[0], result.saida) != Leitura::fim;
  }
  if (expired) {
    ::killpg(pid, SIGKILL);
    ::kill(pid, SIGKILL); // in case it left the group
  }
  if (exitFd >= 0) ::close(exitFd);
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (expired) {
    result.erro = Erro{toolDeadlineMessage(program, deadline)};
  } else if (WIFEXITED(status)) {
    result.codigo = WEXITSTATUS(status);
    if (result.codigo != 0) result.erro = Erro{"exit status " + std::to_string(result.codigo)};
  } else {
    result.erro = Erro{program + ": terminou por sinal"};
  }
  return result;
}

Result<unsigned long> startDetached(const std::string& program,
                                    const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  closeTheRest(actions);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  auto argv = argvOf(program, args);
  pid_t pid = 0;
  std::string path = resolve(program);
  int spawned = path.empty()
                    ? ENOENT
                    : posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return falha(program + ": " + std::strerror(spawned));
  // Reap it whenever it ends, so no zombie is left behind.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return static_cast<unsigned long>(pid);
}

} // namespace rivanto
