// Start-up programs in Wine's real registry: a Run value listed with its flag, switched off and
// on through StartupApproved while the Run value itself stays untouched.
#include <random>

#include <gtest/gtest.h>

#include "base/text.h"
#include "base/windows_registry.h"
#include "pc/inicio.h"
#include "support/env_var.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

// The Run value holds the command, and a value of the same name under aprovado holds the on/off
// flag.
const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string aprovado =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

class InicioWindows : public ::testing::Test {
protected:
  // A random number in the name keeps this entry apart from any real or leftover ones. The "ção"
  // suffix puts non-ASCII text through the registry. APPDATA and ProgramData point at an empty
  // temporary folder, so the folder sources add nothing.
  void SetUp() override {
    std::random_device random;
    nome_ = "Rivanto Teste " + std::to_string(random()) + " ção";
    vars_.set("APPDATA", pasta_.path());
    vars_.set("ProgramData", pasta_.path());
    ASSERT_TRUE(gravarRegistro(HKEY_CURRENT_USER, run, nome_, std::string("\"C:\\x.exe\" -y")));
  }
  // Both values are deleted, since switching the entry off creates the StartupApproved one.
  void TearDown() override {
    apagarRegistro(HKEY_CURRENT_USER, run, nome_);
    apagarRegistro(HKEY_CURRENT_USER, aprovado, nome_);
  }
  // Looks the entry up by its "usuario|" ID among everything listarInicio returns; a failed
  // listing counts as not found.
  std::optional<ProgramaInicio> achar() {
    auto lista = listarInicio();
    EXPECT_TRUE(lista);
    for (const ProgramaInicio& p : lista.value_or(std::vector<ProgramaInicio>{}))
      if (p.ID == "usuario|" + nome_) return p;
    return std::nullopt;
  }

  testing::TempDir pasta_;
  testing::EnvVars vars_;
  std::string nome_;
};

TEST_F(InicioWindows, ListsSwitchesOffAndOnAgain) {
  auto antes = achar();
  ASSERT_TRUE(antes);
  EXPECT_EQ(toJson(*antes), (Json{{"id", "usuario|" + nome_},
                                  {"nome", nome_},
                                  {"comando", "\"C:\\x.exe\" -y"},
                                  {"onde", "usuario"},
                                  {"ligado", true}})); // no flag yet

  // Switching off writes a 12-byte flag starting with 3, with a nonzero time in the last 8 bytes.
  ASSERT_TRUE(mudarInicio("usuario|" + nome_, false));
  std::optional<std::string> flag = lerBinario(HKEY_CURRENT_USER, aprovado, nome_);
  ASSERT_TRUE(flag);
  ASSERT_EQ(flag->size(), 12u);
  EXPECT_EQ((*flag)[0], 3);
  EXPECT_NE(flag->substr(4), std::string(8, '\0')); // when it was turned off
  EXPECT_FALSE(achar()->Ligado);

  // Switching back on rewrites the flag to 0x02 followed by zeros. The Run value must still hold
  // the original command.
  ASSERT_TRUE(mudarInicio("usuario|" + nome_, true));
  EXPECT_EQ(lerBinario(HKEY_CURRENT_USER, aprovado, nome_),
            std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_TRUE(achar()->Ligado);
  auto comando = lerRegistro(HKEY_CURRENT_USER, run, nome_);
  ASSERT_TRUE(comando);
  EXPECT_EQ(comando->valor, Valor(std::string("\"C:\\x.exe\" -y")));
}

} // namespace
} // namespace rivanto
