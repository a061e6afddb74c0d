// Installing WireGuard for Windows under Wine: the package downloaded from the loopback fake web
// server, checked, handed to the msiexec stand-in (tests/fakes/msiexec_fake.cpp), and never left
// behind in the data folder.
#include "tunnel/instalador_wg.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "support/data_dir.h"
#include "support/fake_web_server.h"
#include "support/temp_dir.h"
#include "tunnel/tunnel.h"

namespace rivanto {
namespace {

void setVar(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}

class InstaladorWindows : public ::testing::Test {
protected:
  void SetUp() override {
    auto found = testing::fakeWebServer();
    ASSERT_TRUE(found) << testing::fakeWebServerHelp;
    server_ = *found;
    savedProgramFiles_ = getEnv("ProgramFiles");
    setVar("ProgramFiles", programFiles_.path());
    setVar("FAKE_MSIEXEC_LOG", log_);
    setVar("FAKE_MSIEXEC_PROGRAMFILES", programFiles_.path());
    setVar("FAKE_MSIEXEC_MODE", "installs");
    instalador.ferramenta =
        pathToUtf8(pathFromUtf8(ownExecutablePath()).parent_path() / "msiexec_fake.exe");
    instalador.wireguard = wireguardExe;
    instalador.http = newHttpTransport();
    instalador.limiteDownload = 4096;
    instalador.urlDownload = server_.plainUrl("/bytes?n=3000");
    // This digest matches the default URL's body, so only the cases that change urlDownload fail
    // the check.
    instalador.sha256 = sha256Hex(testing::fakeBytes(3000));
    instalador.pausa = [this] {
      ++pausas;
      return false;
    };
  }
  void TearDown() override {
    setVar("ProgramFiles", savedProgramFiles_);
    setVar("FAKE_MSIEXEC_LOG", "");
    setVar("FAKE_MSIEXEC_PROGRAMFILES", "");
    setVar("FAKE_MSIEXEC_MODE", "");
  }
  std::vector<std::string> calls() const {
    std::vector<std::string> lines = splitLines(readFile(log_).value_or(""));
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // The downloaded package is written to the data folder under this name; tests check that it is
  // gone afterwards.
  std::string package() const { return joinPath(data_.zuvel(), "wireguard-amd64-1.1.1.msi"); }

  testing::DataDir data_;
  testing::TempDir programFiles_, logs_;
  std::string log_ = joinPath(logs_.path(), "msiexec.txt");
  std::string savedProgramFiles_;
  testing::FakeWebServer server_;
  InstaladorWG instalador;
  int pausas = 0;
};

TEST_F(InstaladorWindows, ADownloadWithTheRightDigestIsInstalledSilently) {
  // Precondition: the temporary ProgramFiles starts with no WireGuard.
  ASSERT_EQ(wireguardExe(), "");
  auto result = instalarWireGuard(instalador);
  ASSERT_TRUE(result) << result.error().mensagem;
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"/i", package(), "/qn", "/norestart", "DO_NOT_LAUNCH=1"}));
  EXPECT_EQ(readFile(log_ + ".msi"), testing::fakeBytes(3000)); // what msiexec was given
  EXPECT_FALSE(fileExists(package()));
  EXPECT_EQ(wireguardExe(), joinPath(joinPath(programFiles_.path(), "WireGuard"), "wireguard.exe"));
  EXPECT_EQ(pausas, 0);
}

TEST_F(InstaladorWindows, NothingRunsForAPackageThatDoesNotCheckOut) {
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  };
  // 2999 bytes fail the digest; 5000 bytes are cut at the 4096 cap and then fail it; a missing
  // path gives a 404 before any check.
  const Case cases[] = {
      {"digest differs", "/bytes?n=2999", "o instalador do WireGuard não confere; não instalei"},
      {"over the cap", "/bytes?n=5000", "o instalador do WireGuard não confere; não instalei"},
      {"not found", "/windows-client/wireguard-amd64-1.1.1.msi",
       "não consegui baixar o WireGuard (resposta 404)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    instalador.urlDownload = server_.plainUrl(c.path);
    auto result = instalarWireGuard(instalador);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().mensagem, c.message);
    EXPECT_FALSE(fileExists(log_)); // msiexec never ran
    EXPECT_FALSE(fileExists(package()));
    EXPECT_EQ(wireguardExe(), "");
  }
}

TEST_F(InstaladorWindows, MsiexecErrors) {
  setVar("FAKE_MSIEXEC_MODE", "fails");
  auto failed = instalarWireGuard(instalador);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().mensagem, "o instalador do WireGuard falhou: Erro 1603 na instalação");
  EXPECT_FALSE(fileExists(package()));

  // An error while WireGuard is nevertheless installed counts as success.
  setVar("FAKE_MSIEXEC_MODE", "fails,installs");
  // "fails,installs" fails but still puts wireguard.exe in place, and finding it outweighs the
  // error status.
  auto installed = instalarWireGuard(instalador);
  EXPECT_TRUE(installed) << installed.error().mensagem;
  EXPECT_FALSE(fileExists(package()));
}

} // namespace
} // namespace rivanto
