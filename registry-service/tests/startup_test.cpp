// The real binary: its first start makes the TLS identity and prints the digest the desktop is
// built with; a later start, and the "certificado" command, keep that identity.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/crypto.h"
#include "base/filestore.h"
#include "base/process.h"
#include "base/text.h"
#include "support/temp_dir.h"

extern char** environ;

namespace rivanto::registro {
namespace {

using rivanto::testing::TempDir;

// Starts the service and reads its standard output until it says it is serving (at most 20 s).
struct Servidor {
  pid_t pid = -1;
  int out = -1;
  std::string output;

  explicit Servidor(const std::vector<std::string>& args) {
    int fds[2];
    // If the pipe cannot be made, pid stays -1 and out stays -1. The read loop is then skipped and
    // parar returns -1.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. dup2 clears close-on-exec on fd 1,
    // so that end survives the exec while the original pipe fds close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<std::string> argv{RIVANTO_REGISTRO_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers point into argv's strings, so argv must stay alive until posix_spawn returns.
    std::vector<char*> pointers;
    for (auto& arg : argv)
      pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out = fds[0];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid > 0 && output.find("servindo em") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{out, POLLIN, 0};
      // The 100 ms poll means the deadline is checked again even when the child prints nothing.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Ends it the way a supervisor does; its exit status.
  int parar() {
    if (pid <= 0) return -1;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    // Death by a signal reports -1, so a test expecting 0 fails.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // This covers the case where an ASSERT returned before parar: the child is killed hard and
  // reaped so no process outlives the test.
  ~Servidor() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

// The DER bytes inside a PEM certificate.
std::string derOfPem(const std::string& pem) {
  std::string body;
  for (const std::string& line : splitLines(pem))
    if (line.rfind("-----", 0) != 0) body += trimSpace(line);
  // Text that will not decode gives an empty string, which the test rejects.
  return base64Decode(body).value_or("");
}

unsigned modeOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(RegistroStartup, MakesItsIdentityOnceAndPrintsTheCertificateDigest) {
  TempDir dir;
  std::string dados = dir.path() + "/dados", config = dir.path() + "/config.json";
  ASSERT_TRUE(writeFileAtomic(config, R"({"rede":"10.66.0.0/24","servidores":[
      {"id":"sp","endpoint":"192.0.2.10:51820","publicKey":")" +
                                          base64Encode(std::string(32, 'k')) +
                                          R"(","interface":"wg0"}]})"));
  // Port 0 lets the system choose the port. The service must then print the port it actually got.
  std::vector<std::string> args{"servir",      "--dados",  dados, "--endereco",
                                "127.0.0.1:0", "--config", config};

  Servidor first(args);
  std::vector<std::string> lines = splitLines(first.output);
  // Blank lines, such as the one left by a trailing newline, are removed so only the two printed
  // lines are counted.
  std::erase(lines, "");
  ASSERT_EQ(lines.size(), 2u) << first.output;
  std::string der = derOfPem(readFile(dados + "/tls.crt").value_or(""));
  ASSERT_FALSE(der.empty());
  EXPECT_EQ(lines[0], "certificado SHA-256: " + sha256Hex(der));
  ASSERT_EQ(lines[1].rfind("servindo em 127.0.0.1:", 0), 0u) << lines[1];
  EXPECT_NE(lines[1], "servindo em 127.0.0.1:0");
  EXPECT_EQ(modeOf(dados + "/tls.key"), 0600u);
  EXPECT_EQ(modeOf(dados + "/tls.crt"), 0600u);
  EXPECT_EQ(first.parar(), 0);

  Servidor second(args);
  // The second start finds both files and loads them, so its first line must carry the same
  // digest.
  EXPECT_EQ(splitLines(second.output).front(), lines[0]);
  EXPECT_EQ(second.parar(), 0);

  Execucao shown = runHidden(RIVANTO_REGISTRO_BIN, {"certificado", "--dados", dados});
  EXPECT_TRUE(shown.ok());
  // The certificado command prints only the digest line, with its newline.
  EXPECT_EQ(shown.saida, lines[0] + "\n");
}

} // namespace
} // namespace rivanto::registro
