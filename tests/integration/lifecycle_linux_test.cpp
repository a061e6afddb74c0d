/*
 * Linux-only lifecycle checks: where the data goes when ProgramData is empty, and that a second
 * start ends every other copy found by process name, whatever its case, while sparing an unrelated
 * process. The named processes are copies of sleep started from a temporary folder and reaped with
 * waitpid.
 */
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/filestore.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

TEST(Lifecycle, WithoutProgramDataTheDataLivesInTheHomeFolder) {
  TempDir home;
  // ProgramData is set empty rather than removed, and HOME points at the same folder, so the files
  // must appear under HOME/ZUVEL.
  RivantoProcess rivanto(home.path(), {{"ProgramData", ""}, {"HOME", home.path()}});
  ASSERT_TRUE(rivanto.started());
  EXPECT_TRUE(fileExists(home.path() + "/ZUVEL/zuvel.log"));
  EXPECT_TRUE(fileExists(home.path() + "/ZUVEL/servers"));
}

// A stand-in process whose name is `name`: a copy of sleep started under that name.
pid_t startNamed(const std::string& folder, const std::string& name) {
  std::string path = folder + "/" + name;
  std::filesystem::copy_file("/bin/sleep", path);
  pid_t pid = fork();
  if (pid == 0) {
    // The 600-second sleep outlives the test; _exit(127) runs only if execl fails.
    execl(path.c_str(), path.c_str(), "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool ended(pid_t pid) {
  int status = 0;
  // WNOHANG makes this a poll: true only when this call reaps the child, so a later call on the
  // same pid returns false.
  return waitpid(pid, &status, WNOHANG) == pid;
}

TEST(Lifecycle, ASecondStartEndsTheOtherCopies) {
  TempDir data, bin;
  RivantoProcess first(data.path());
  ASSERT_TRUE(first.started());
  pid_t zuvel = startNamed(bin.path(), "Zuvel.exe");
  pid_t upper = startNamed(bin.path(), "RIVANTO.EXE");
  pid_t other = startNamed(bin.path(), "outro.exe");

  RivantoProcess second(data.path());
  ASSERT_TRUE(second.started());
  first.wait();
  EXPECT_TRUE(waitFor([&] { return ended(zuvel); }));
  EXPECT_TRUE(waitFor([&] { return ended(upper); }));
  // outro.exe must survive, so the test kills and reaps it itself.
  EXPECT_FALSE(ended(other));
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);

  std::string log = logOf(data.path());
  EXPECT_NE(log.find("fechei outro Rivanto aberto (pid " + std::to_string(first.pid()) + ")"),
            std::string::npos)
      << log;
  // The old copy was ended, not shut down: only the new one will say goodbye.
  EXPECT_EQ(log.find("Rivanto encerrado"), std::string::npos);
  EXPECT_EQ(second.get("/api/state").status, 200);
}

} // namespace
} // namespace rivanto::testing
