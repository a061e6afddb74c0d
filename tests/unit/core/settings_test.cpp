/*
 * Tests loading and saving the settings file in a temporary data directory: what survives missing,
 * unparsable or partly wrong files, the exact text written, and that each save replaces the whole
 * file.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include "base/filestore.h"
#include "support/data_dir.h"

namespace rivanto {
namespace {

TEST(Settings, LoadTable) {
  struct Case {
    const char* name;
    std::optional<std::string> file; // nothing: no file at all
    Settings expected;
  };
  Settings autoOn;
  autoOn.AutoConnect = true;
  Settings full;
  full.AutoConnect = true;
  full.Choice = {{"cs2-br", "wdc"}};
  full.Calib = {{"sp", {{"albion-americas", 120.5}}}};
  full.Janela = "1440x900";
  full.Minimizado = true;
  full.DNSAntes = PlacaPrincipal{7, "{ab}", "Ethernet", {"1.1.1.1"}, true};
  Settings partial;
  partial.Choice = {{"cs2-br", "sp"}};
  partial.Janela = "1100x720";
  // Missing, unparsable and empty files all load as default Settings; in the last row the string
  // autoConnect, the number inside choice, the numeric minimizado and the unknown key are dropped
  // while janela and the valid choice are kept.
  const Case cases[] = {
      {"no file", std::nullopt, Settings{}},
      {"only autoConnect", R"({"autoConnect":true})", autoOn},
      {"not json", "{autoConnect: true", Settings{}},
      {"empty file", "", Settings{}},
      {"full", encodeSettings(full), full},
      {"wrong types skipped, rest taken",
       R"({"autoConnect":"sim","choice":{"cs2-br":"sp","x":3},"janela":"1100x720","minimizado":1,"novo":true})",
       partial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh data directory, so a file written by one case never reaches the next.
    testing::DataDir data;
    if (c.file) {
      ASSERT_TRUE(writeFileAtomic(settingsPath(), *c.file));
    }
    EXPECT_EQ(loadSettings(), c.expected);
  }
}

TEST(Settings, FileFormat) {
  testing::DataDir data;
  saveSettings(Settings{});
  // Default settings still write autoConnect, while unset members are left out entirely.
  EXPECT_EQ(readFile(settingsPath()), "{\n  \"autoConnect\": false\n}");

  Settings s;
  s.Choice = {{"valorant-br", "auto"}, {"cs2-br", "wdc"}};
  s.Calib = {{"wdc", {{"cs2-br", 128}, {"albion-americas", 3.4}}}};
  s.Minimizado = true;
  saveSettings(s);
  // Top-level members keep a fixed order, not an alphabetical one, while map keys inside come out
  // sorted; 128 is written without a fraction.
  EXPECT_EQ(readFile(settingsPath()), R"({
  "autoConnect": false,
  "choice": {
    "cs2-br": "wdc",
    "valorant-br": "auto"
  },
  "calibracao": {
    "wdc": {
      "albion-americas": 3.4,
      "cs2-br": 128
    }
  },
  "minimizado": true
})");
}

TEST(Settings, EverySaveWritesTheWholeWorkingCopy) {
  testing::DataDir data;
  ASSERT_TRUE(writeFileAtomic(settingsPath(), "garbage"));
  Settings working = loadSettings();
  working.Choice["cs2-br"] = "sp";
  saveSettings(working);
  working.AutoConnect = true;
  saveSettings(working);
  Settings loaded = loadSettings();
  EXPECT_TRUE(loaded.AutoConnect);
  EXPECT_EQ(loaded.Choice.at("cs2-br"), "sp");
  // The atomic write leaves no temporary file beside the settings.
  EXPECT_FALSE(fileExists(settingsPath() + ".tmp"));
}

} // namespace
} // namespace rivanto
