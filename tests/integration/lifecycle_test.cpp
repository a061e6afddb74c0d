/*
 * Lifecycle checks through the HTTP interface: the start-up URL and log line, serving the page and
 * a 404, ending by terminate and by /api/quit, a new 32-character token on each run, and the
 * removal at start of capture files left in the data folder. Each test uses its own temporary data
 * folder and reads the log through logOf.
 */
#include <regex>

#include <gtest/gtest.h>

#include "base/filestore.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

TEST(Lifecycle, StartsServesTheInterfaceAndEndsCleanlyOnTerminate) {
  TempDir data;
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  EXPECT_TRUE(
      std::regex_match(rivanto.url(), std::regex(R"(http://127\.0\.0\.1:\d+/\?t=[0-9a-f]{32})")))
      << rivanto.url();

  std::string log = logOf(data.path());
  const std::regex start(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Rivanto 0\.9\.7 iniciando \(admin=(true|false), wireguard=)"
      R"(true\) rivanto-versao=0\.9\.7;\n)");
  // The start line may report admin either way but must report wireguard=true.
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
  // The body must arrive whole, newline included, before the process exits with 0.
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
  EXPECT_EQ(rivanto.wait(), 0);
  EXPECT_TRUE(logOf(data.path()).ends_with(" Rivanto encerrado\n"));
}

TEST(Lifecycle, EveryRunHasItsOwnToken) {
  TempDir first, second;
  std::string a, b;
  {
    // Each copy ends when its block closes, before the next one starts.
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
  // captura.etl and captura-5055.txt must be removed while outro.txt stays, so only the capture
  // files are cleared.
  for (const char* name : {"captura.etl", "captura-5055.txt", "outro.txt"})
    ASSERT_TRUE(writeFileAtomic(zuvel + "/" + name, "x"));
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started());
  EXPECT_FALSE(fileExists(zuvel + "/captura.etl"));
  EXPECT_FALSE(fileExists(zuvel + "/captura-5055.txt"));
  EXPECT_TRUE(fileExists(zuvel + "/outro.txt"));
}

} // namespace
} // namespace rivanto::testing
