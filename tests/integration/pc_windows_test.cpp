#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/filestore.h"
#include "base/json.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

// A user folder with accents: the program lists it through the Windows API (names come back in
// UTF-16 and are turned into UTF-8), measures what is old enough and deletes exactly that.
TEST(PcWindows, TheCleanerWorksInAUserFolderWithAccents) {
  TempDir data, base;
  namespace fs = std::filesystem;
  fs::path local = pathFromUtf8(base.path()) / pathFromUtf8("Usuário João") / "AppData" / "Local";
  fs::path shaders = local / "D3DSCache" / pathFromUtf8("jogo de ação");
  fs::create_directories(shaders);
  fs::path old = shaders / pathFromUtf8("sombreação.bin");
  std::ofstream(old, std::ios::binary) << std::string(3000, 'x');
  std::ofstream(shaders / "novo.bin", std::ios::binary) << std::string(500, 'x');
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(2));

  RivantoProcess rivanto(data.path(), {{"LOCALAPPDATA", pathToUtf8(local)}});
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  auto shaderCategory = [](const Json& reply) {
    for (const Json& p : reply["pastas"])
      if (p["id"] == "shaders") return p;
    return Json();
  };
  Json measured = Json::parse(rivanto.get("/api/limpeza").body);
  EXPECT_EQ(shaderCategory(measured)["bytes"], 3000) << measured.dump();
  EXPECT_EQ(shaderCategory(measured)["arquivos"], 1);

  Reply cleaned = rivanto.post("/api/limpeza", R"({"ids":["shaders"]})");
  ASSERT_EQ(cleaned.status, 200) << cleaned.body;
  Json r = Json::parse(cleaned.body);
  EXPECT_EQ(r["livre"], 3000);
  EXPECT_EQ(r["apagados"], 1);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(shaders / "novo.bin"));
}

} // namespace
} // namespace rivanto::testing
