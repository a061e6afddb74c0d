// The diagnostic report of an App over a stand-in world: its header lines, one line per relay
// with its figures and whether its configuration loads, and the end of the log.
#include <gtest/gtest.h>

#include "base/datadir.h"
#include "base/filestore.h"
#include "base/text.h"
#include "tunnel/conf.h"
#include "unit/core/app_fixture.h"

namespace rivanto {
namespace {

using testing::FakeWorld;

// Builds "linha N\n" for each N from de to ate inclusive, so linhas(1, 3) is three lines, each
// ending in a newline.
std::string linhas(int de, int ate) {
  std::string texto;
  for (int i = de; i <= ate; ++i)
    texto += "linha " + std::to_string(i) + "\n";
  return texto;
}

TEST(Diagnostico, ReportsTheProgramRelaysPCAndTheEndOfTheLog) {
  testing::DataDir data;
  FakeWorld world;
  // An empty WireGuard path makes the header report WireGuard=false.
  world.wireguard = "";
  App app(world.ambiente());
  // Four samples near 31.6 ms show in sp's line as "ping 32 ms", rounded.
  testing::feed(*app.serverProbes.at("sp"), world, 4, 31.6);
  testing::feed(*app.gameProbe, world, 2, 80.4);
  ASSERT_TRUE(saveServerConf(confID(*serverByID("sp")), testing::validConf()));
  app.registro = {"erro", "registro fora do ar"};
  // 200 lines followed by blank lines: the report keeps the last 60 non-blank ones, 141 through
  // 200.
  ASSERT_TRUE(writeFileAtomic(dataFile("zuvel.log"), linhas(1, 200) + "\n\n"));

  std::vector<std::string> r = splitLines(app.diagnostico());
  ASSERT_GE(r.size(), 10u);
  EXPECT_EQ(r[0], "Rivanto 0.9.7 · administrador=true · WireGuard=false");
  EXPECT_EQ(r[1], "jogo: albion-americas · ligado=false via ");
  EXPECT_EQ(r[2], "registro: erro registro fora do ar");
  // Padded to 30 characters, the accented one counting once.
  EXPECT_EQ(r[3], "servidor sp      São Paulo 01" + std::string(18, ' ') +
                      " ping 32 ms, perda 0%, chave=true");
  // Every other relay has neither samples nor a stored key, so its line ends in zeros and
  // chave=false.
  for (std::size_t i = 4; i < 3 + servers().size(); ++i)
    EXPECT_TRUE(r[i].ends_with("ping 0 ms, perda 0%, chave=false")) << r[i];
  // Index of the first line after the relays: 3 header lines plus one line per server.
  std::size_t depois = 3 + servers().size();
  EXPECT_EQ(r[depois], "jogo direto/atual: 80 ms, perda 0%");
  EXPECT_TRUE(r[depois + 1].starts_with("PC: ")) << r[depois + 1];
  EXPECT_EQ(r[depois + 2], "");
  EXPECT_EQ(r[depois + 3], "últimas linhas do registro:");
  std::vector<std::string> log(r.begin() + static_cast<long>(depois) + 4, r.end());
  ASSERT_EQ(log.size(), 60u);
  EXPECT_EQ(log.front(), "linha 141");
  EXPECT_EQ(log.back(), "linha 200");
  // The report's last log line carries no newline.
  EXPECT_FALSE(app.diagnostico().ends_with("\n"));
}

TEST(Diagnostico, AShortOrMissingLog) {
  testing::DataDir data;
  FakeWorld world;
  App app(world.ambiente());
  // With no log file, nothing follows the heading but its own newline.
  EXPECT_TRUE(app.diagnostico().ends_with("\núltimas linhas do registro:\n"));
  ASSERT_TRUE(writeFileAtomic(dataFile("zuvel.log"), linhas(1, 10)));
  // A log shorter than 60 lines appears whole, without its final newline.
  EXPECT_TRUE(app.diagnostico().ends_with("últimas linhas do registro:\n" +
                                          linhas(1, 10).substr(0, linhas(1, 10).size() - 1)));
}

} // namespace
} // namespace rivanto
