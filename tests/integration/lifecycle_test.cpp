#include <csignal>
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "base/filestore.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

std::string logOf(const std::string& root) {
  return readText(root + "/ZUVEL/zuvel.log");
}

TEST(Lifecycle, StartsServesTheInterfaceAndEndsCleanlyOnTerminate) {
  TempDir data;
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  EXPECT_TRUE(
      std::regex_match(rivanto.url(), std::regex(R"(http://127\.0\.0\.1:\d+/\?t=[0-9a-f]{32})")))
      << rivanto.url();

  std::string log = logOf(data.path());
  const std::regex start(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Rivanto 0\.9\.7 iniciando \(admin=(true|false), wireguard=true\) rivanto-versao=0\.9\.7;\n)");
  EXPECT_TRUE(std::regex_search(log, start)) << log;
  EXPECT_NE(log.find(" interface em " + rivanto.url() + "\n"), std::string::npos) << log;

  Reply page = rivanto.get("/", false);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(rivanto.get("/nao-existe.js", false).status, 404);

  rivanto.terminate();
  EXPECT_EQ(rivanto.wait(), 0);
  log = logOf(data.path());
  EXPECT_TRUE(log.ends_with(" Rivanto encerrado\n")) << log;
}

TEST(Lifecycle, QuitRepliesFirstThenEnds) {
  TempDir data;
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started());
  Reply reply = rivanto.post("/api/quit", "");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
  EXPECT_EQ(rivanto.wait(), 0);
  EXPECT_TRUE(logOf(data.path()).ends_with(" Rivanto encerrado\n"));
}

TEST(Lifecycle, EveryRunHasItsOwnToken) {
  TempDir first, second;
  std::string a, b;
  {
    RivantoProcess rivanto(first.path());
    a = rivanto.token();
  }
  {
    RivantoProcess rivanto(second.path());
    b = rivanto.token();
  }
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

TEST(Lifecycle, CaptureLeftoversAreRemovedAtStart) {
  TempDir data;
  std::string zuvel = data.path() + "/ZUVEL";
  ASSERT_TRUE(makePrivateDirs(zuvel));
  for (const char* name : {"captura.etl", "captura-5055.txt", "outro.txt"})
    ASSERT_TRUE(writeFileAtomic(zuvel + "/" + name, "x"));
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started());
  EXPECT_FALSE(fileExists(zuvel + "/captura.etl"));
  EXPECT_FALSE(fileExists(zuvel + "/captura-5055.txt"));
  EXPECT_TRUE(fileExists(zuvel + "/outro.txt"));
}

TEST(Lifecycle, WithoutProgramDataTheDataLivesInTheHomeFolder) {
  TempDir home;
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
    execl(path.c_str(), path.c_str(), "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool ended(pid_t pid) {
  int status = 0;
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
