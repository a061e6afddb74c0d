// The tunnel through WireGuard for Windows, as far as a test can drive it: the executable is a
// stand-in under a temporary ProgramFiles, and the service is one the test creates and removes.
#include "tunnel/tunnel.h"

#include <windows.h>

#include <winsvc.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "support/argv_echo.h"
#include "support/data_dir.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "tunnel/tunnel_os.h"

namespace rivanto {
namespace {

const std::wstring serviceName = L"WireGuardTunnel$zuvel";

std::string argvEcho() {
  return testing::argvEchoPath();
}

class TunnelWindows : public ::testing::Test {
protected:
  void SetUp() override {
    // Never touch a real WireGuard or a real tunnel of this machine.
    if (fileExists("C:\\Program Files\\WireGuard\\wireguard.exe") || tunnelExists())
      GTEST_SKIP() << "WireGuard ou o túnel zuvel existem nesta máquina";
    active_ = true;
    savedProgramFiles_ = getEnv("ProgramFiles");
    _putenv_s("ProgramFiles", programFiles_.path().c_str());
    folder_ = joinPath(programFiles_.path(), "WireGuard");
    savedPause_ = setTunnelPause([this](std::chrono::milliseconds interval) {
      pauses_.push_back(interval);
      if (onPause_) onPause_(pauses_.size());
    });
  }

  void TearDown() override {
    if (!active_) return;
    setTunnelPause(savedPause_);
    _putenv_s("ProgramFiles", savedProgramFiles_.c_str());
    deleteService();
  }

  // Puts a copy of `source` in the WireGuard folder under `name`.
  std::string install(const std::string& name, const std::string& source) {
    std::filesystem::create_directories(pathFromUtf8(folder_));
    std::string target = joinPath(folder_, name);
    std::filesystem::copy_file(pathFromUtf8(source), pathFromUtf8(target),
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }

  // A stopped service under the tunnel's name; false when this account may not create one.
  bool createService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager) return false;
    std::wstring binary = L"\"" + pathFromUtf8(argvEcho()).wstring() + L"\"";
    SC_HANDLE service =
        CreateServiceW(manager, serviceName.c_str(), serviceName.c_str(), SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                       binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
  }

  static void deleteService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return;
    if (SC_HANDLE service = OpenServiceW(manager, serviceName.c_str(), DELETE)) {
      DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
  }

  testing::DataDir data_;
  testing::TempDir programFiles_;
  std::string folder_;
  std::string savedProgramFiles_;
  TunnelPause savedPause_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::function<void(std::size_t)> onPause_; // told the number of each pause
  bool active_ = false;
};

TEST_F(TunnelWindows, WireGuardIsFoundUnderProgramFilesWithItsToolsBeside) {
  EXPECT_EQ(wireguardExe(), "");
  std::string exe = install("wireguard.exe", argvEcho());
  EXPECT_EQ(wireguardExe(), exe);
  EXPECT_EQ(tunnel_os::countersTool(exe), joinPath(folder_, "wg.exe"));

  std::string conf = joinPath(data_.zuvel(), "zuvel.conf");
  EXPECT_EQ(tunnel_os::upArgs(conf), (std::vector<std::string>{"/installtunnelservice", conf}));
  EXPECT_EQ(tunnel_os::downArgs(conf),
            (std::vector<std::string>{"/uninstalltunnelservice", "zuvel"}));
}

TEST_F(TunnelWindows, WithoutWireGuardNothingRuns) {
  auto up = tunnelUp("[Interface]\n");
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().mensagem, "WireGuard não está instalado");
  EXPECT_FALSE(fileExists(joinPath(data_.zuvel(), "zuvel.conf")));
  tunnelDown();
  Transfer counters = tunnelTransfer();
  EXPECT_EQ(counters.rx + counters.tx, 0u);
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(TunnelWindows, AnAbsentServiceIsNeitherPresentNorRunningAndIsNotTakenDown) {
  install("wireguard.exe", argvEcho());
  EXPECT_FALSE(tunnelExists());
  EXPECT_FALSE(tunnelRunning());
  tunnelDown();
  EXPECT_TRUE(pauses_.empty());
  // "wg.exe" is missing, and a tunnel that does not exist has no counters anyway.
  Transfer counters = tunnelTransfer();
  EXPECT_EQ(counters.rx + counters.tx, 0u);
}

TEST_F(TunnelWindows, TheBringUpWritesZuvelConfAndWaitsTwentyPollsForTheService) {
  install("wireguard.exe", argvEcho()); // accepts the configuration, but no service appears
  const std::string text = "[Interface]\nPrivateKey = k\n";
  auto up = tunnelUp(text);
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().mensagem, "o túnel não subiu a tempo");
  EXPECT_EQ(readFile(joinPath(data_.zuvel(), "zuvel.conf")), text);
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>(20, std::chrono::milliseconds(250)));
}

TEST_F(TunnelWindows, AnInstallCommandThatCannotRunIsReported) {
  testing::TempDir scratch;
  std::string notAProgram = joinPath(scratch.path(), "texto.exe");
  ASSERT_TRUE(writeFileAtomic(notAProgram, "isto não é um programa\n"));
  install("wireguard.exe", notAProgram);
  auto up = tunnelUp("[Interface]\n");
  ASSERT_FALSE(up);
  EXPECT_TRUE(up.error().mensagem.starts_with("falha ao ligar o túnel: ")) << up.error().mensagem;
  EXPECT_TRUE(pauses_.empty());
}

TEST_F(TunnelWindows, AStoppedServiceIsPresentButNotRunningAndTheTakeDownWaitsForItToGo) {
  if (!createService()) GTEST_SKIP() << "sem direito de criar serviços";
  install("wireguard.exe", argvEcho()); // its removal does nothing: the service lingers
  ASSERT_TRUE(testing::waitFor([] { return tunnelExists(); }));
  EXPECT_FALSE(tunnelRunning());

  onPause_ = [](std::size_t count) {
    if (count == 3) deleteService();
  };
  EXPECT_TRUE(tunnelDown());
  EXPECT_EQ(pauses_.size(), 3u);
  EXPECT_FALSE(tunnelExists());

  // A service that never goes is waited for twenty times, then reported with the tool's output,
  // and a bring-up installs nothing over it.
  ASSERT_TRUE(createService());
  ASSERT_TRUE(testing::waitFor([] { return tunnelExists(); }));
  pauses_.clear();
  onPause_ = nullptr;
  auto down = tunnelDown();
  EXPECT_EQ(pauses_.size(), 20u);
  EXPECT_TRUE(tunnelExists());
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().mensagem.starts_with("não foi possível desligar o túnel: "))
      << down.error().mensagem;
  EXPECT_NE(down.error().mensagem.find("/uninstalltunnelservice"), std::string::npos)
      << down.error().mensagem; // the echo tool's output: its own arguments
  auto up = tunnelUp("[Interface]\n");
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().mensagem, down.error().mensagem);
}

} // namespace
} // namespace rivanto
