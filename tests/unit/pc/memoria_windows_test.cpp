// Other processes' memory and priority, for real: the free memory Windows reports, a child
// process's priority class read back, and trimming every process this test may open.
#include "pc/memoria.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/argv_echo.h"
#include "support/under_wine.h"

namespace rivanto {
namespace {

TEST(MemoriaWindows, FreeMemoryIsSomeOfThePhysicalMemory) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  std::uint64_t livre = memoriaLivre();
  EXPECT_GT(livre, 16u << 20); // a running system has more than 16 MB free
  EXPECT_LE(livre, status.ullTotalPhys);
}

// A child that exists but never runs, so its priority stays what the test sets.
class ProcessoParado : public ::testing::Test {
protected:
  void SetUp() override {
    std::wstring line = L"\"" + toWide(testing::argvEchoPath()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                               &info_));
  }
  void TearDown() override {
    if (!info_.hProcess) return;
    TerminateProcess(info_.hProcess, 0);
    WaitForSingleObject(info_.hProcess, 5000);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  PROCESS_INFORMATION info_{};
};

TEST_F(ProcessoParado, RaisesAndRestoresPriority) {
  ASSERT_TRUE(prioridadeAlta(info_.dwProcessId, true));
  EXPECT_EQ(GetPriorityClass(info_.hProcess), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  ASSERT_TRUE(prioridadeAlta(info_.dwProcessId, false));
  EXPECT_EQ(GetPriorityClass(info_.hProcess), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

TEST(MemoriaWindows, AProcessThatCannotBeOpenedIsReported) {
  // The idle process never opens; no process holds the highest multiple of four.
  for (std::uint32_t pid : {0u, 0xfffffffcu}) {
    auto prioridade = prioridadeAlta(pid, true);
    ASSERT_FALSE(prioridade) << pid;
    EXPECT_TRUE(prioridade.error().mensagem.starts_with("prioridade: "))
        << prioridade.error().mensagem;
  }
}

TEST_F(ProcessoParado, TrimsTheProcessesItCanOpen) {
  auto trimmed = limparMemoria();
  ASSERT_TRUE(trimmed);
  // This test's own process and its child can always be opened and trimmed.
  EXPECT_GE(*trimmed, 2);
}

} // namespace
} // namespace rivanto
