// Installing WireGuard on Linux through the apt-get stand-in of tests/fakes/bin, with PATH
// holding only a folder of the test's own, so the machine's own wireguard-tools never count.
#include "tunnel/instalador_wg.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "support/temp_dir.h"
#include "tunnel/tunnel.h"

namespace rivanto {
namespace {

class InstaladorLinux : public ::testing::Test {
protected:
  void SetUp() override {
    savedPath_ = getEnv("PATH");
    setenv("PATH", bin_.path().c_str(), 1);
    setenv("ZUVEL_FAKE_LOG", log_.c_str(), 1);
    unsetenv("ZUVEL_FAKE_APT_INSTALLS");
    unsetenv("ZUVEL_FAKE_APT_FAIL");
    instalador.ferramenta = joinPath(RIVANTO_FAKES_BIN, "apt-get");
    instalador.wireguard = wireguardExe;
    // The pause only counts, and pausas is how each test sees how many times the installer waited
    // for the executable.
    instalador.pausa = [this] {
      ++pausas;
      return false;
    };
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    for (const char* name : {"ZUVEL_FAKE_LOG", "ZUVEL_FAKE_APT_INSTALLS", "ZUVEL_FAKE_APT_FAIL"})
      unsetenv(name);
  }
  void installs() { setenv("ZUVEL_FAKE_APT_INSTALLS", bin_.path().c_str(), 1); }
  // WireGuard shows up late, as after a slow installation.
  void appear() {
    std::string path = joinPath(bin_.path(), "wg-quick");
    ASSERT_TRUE(writeFileAtomic(path, "#!/bin/sh\n"));
    // owner_all makes the script executable, so it counts as installed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string calls() const { return readFile(log_).value_or(""); }

  // logs_ is declared before log_, and members are built in declaration order, so logs_.path()
  // already exists when log_ is initialised.
  testing::TempDir bin_, logs_;
  std::string log_ = joinPath(logs_.path(), "apt.log");
  std::string savedPath_;
  InstaladorWG instalador;
  int pausas = 0;
};

TEST_F(InstaladorLinux, InstallsBothPackagesWithoutQuestions) {
  installs();
  ASSERT_TRUE(instalarWireGuard(instalador));
  EXPECT_EQ(calls(), "DEBIAN_FRONTEND=noninteractive -y install wireguard-tools wireguard-go\n");
  EXPECT_EQ(wireguardExe(), joinPath(bin_.path(), "wg-quick"));
  EXPECT_EQ(pausas, 0);
}

TEST_F(InstaladorLinux, ToolFailures) {
  struct Case {
    const char* name;
    const char* fail;
    bool installsAnyway;
    std::string message; // empty: success
  };
  const Case cases[] = {
      {"complaint, trimmed and made valid UTF-8", "1", false,
       "o instalador do WireGuard falhou: Reading package lists...\n"
       "E: Unable to locate package wireguard-go"},
      {"an error while WireGuard arrived anyway counts as success", "1", true, ""},
      {"silent failure: the exit status speaks", "quiet", false,
       "o instalador do WireGuard falhou: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the previous case's wg-quick makes every case start with WireGuard absent, so only
    // this case's switches decide the outcome.
    std::remove(joinPath(bin_.path(), "wg-quick").c_str());
    setenv("ZUVEL_FAKE_APT_FAIL", c.fail, 1);
    if (c.installsAnyway)
      installs();
    else
      unsetenv("ZUVEL_FAKE_APT_INSTALLS");
    auto result = instalarWireGuard(instalador);
    if (c.message.empty()) {
      EXPECT_TRUE(result) << result.error().mensagem;
    } else if (c.message.ends_with(": ")) { // followed by the runner's own words
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().mensagem.starts_with(c.message)) << result.error().mensagem;
      EXPECT_GT(result.error().mensagem.size(), c.message.size());
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().mensagem, c.message);
    }
  }
  // No case waits: a failing tool returns at once, and a successful one leaves wg-quick already in
  // place.
  EXPECT_EQ(pausas, 0);
}

TEST_F(InstaladorLinux, WaitsThirtyTimesForTheExecutableThenGivesUp) {
  // ZUVEL_FAKE_APT_INSTALLS is unset by SetUp, so the tool exits well and nothing appears on PATH.
  auto result = instalarWireGuard(instalador); // the tool succeeds but installs nothing
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().mensagem, "o WireGuard não apareceu depois de instalar");
  EXPECT_EQ(pausas, 30);

  pausas = 0;
  instalador.pausa = [this] {
    // wg-quick is written during the third pause, so the look after it succeeds and a fourth pause
    // never happens.
    if (++pausas == 3) appear();
    return false;
  };
  EXPECT_TRUE(instalarWireGuard(instalador));
  EXPECT_EQ(pausas, 3);
}

} // namespace
} // namespace rivanto
