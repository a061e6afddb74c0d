// The cleaner against a file another program holds open without FILE_SHARE_DELETE, as a running
// browser does with its cache: that file stays, the others still go.
#include "pc/limpeza.h"

#include <windows.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "support/env_var.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

namespace fs = std::filesystem;

TEST(LimpezaWindows, FileInUseIsSkippedAndCleaningGoesOn) {
  testing::TempDir raiz;
  testing::EnvVars vars;
  vars.set("TMP", raiz.path());
  auto agora = std::chrono::system_clock::now();
  for (const char* nome : {"a.tmp", "preso.tmp", "z.tmp"}) {
    fs::path p = pathFromUtf8(joinPath(raiz.path(), nome));
    std::ofstream(p) << "12345";
    fs::last_write_time(p, std::chrono::file_clock::from_sys(agora - std::chrono::hours(2)));
  }
  HANDLE preso = CreateFileW(toWide(joinPath(raiz.path(), "preso.tmp")).c_str(), GENERIC_READ,
                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(preso, INVALID_HANDLE_VALUE);

  AmbienteLixo ambiente;
  ambiente.agora = [agora] { return agora; };
  ambiente.processos = [] { return Processos{}; };
  // Only the temporary folder: %SystemRoot%\Temp is the prefix's own.
  ambiente.categorias = [] {
    auto categorias = pastasLixo();
    categorias.resize(1);
    categorias[0].globs.resize(1);
    return categorias;
  };
  Liberado liberado = limparLixo({"temp"}, ambiente);
  CloseHandle(preso);

  EXPECT_EQ(liberado.arquivos, 2);
  EXPECT_EQ(liberado.bytes, 10);
  EXPECT_TRUE(fileExists(joinPath(raiz.path(), "preso.tmp")));
  EXPECT_FALSE(fileExists(joinPath(raiz.path(), "a.tmp")));
  EXPECT_FALSE(fileExists(joinPath(raiz.path(), "z.tmp")));
}

} // namespace
} // namespace rivanto
