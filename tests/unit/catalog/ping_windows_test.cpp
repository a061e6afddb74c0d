#include "catalog/ping.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/wait.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;

// A file of the Linux system under Wine, which shows the whole Linux tree as drive Z:.
std::string linuxFile(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "Z:" + path;
}

bool writeLinuxFile(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileW(toWide(linuxFile(path)).c_str(), GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == text.size();
}

// Raw and ICMP sockets open in this test's network namespace, whoever holds them (Wine sends
// echoes from a helper process).
int icmpSockets() {
  int count = 0;
  for (const char* table : {"/proc/net/raw", "/proc/net/icmp"}) {
    std::ifstream in(linuxFile(table));
    std::string line;
    for (bool header = true; std::getline(in, line); header = false)
      if (!header) ++count;
  }
  return count;
}

TEST(IcmpHandle, ClosingWaitsForAnEchoInFlightAndLaterEchoesFail) {
  if (std::getenv("RIVANTO_OFFLINE") == nullptr)
    GTEST_SKIP() << "silences echo replies in its network namespace (run through tools/offline)";
  // In a process of its own: closing the handle is final for the whole process.
  EXPECT_EXIT(
      {
        // The loopback leaves echo requests unanswered, so an echo stays in flight.
        const char* ignore = "/proc/sys/net/ipv4/icmp_echo_ignore_all";
        if (!writeLinuxFile(ignore, "1")) std::exit(2);
        int before = icmpSockets();
        std::atomic<bool> returned{false};
        std::thread echo([&] {
          (void)pingOnce("127.0.0.1", 3000ms);
          returned = true;
        });
        bool inFlight = testing::waitFor([&] { return icmpSockets() > before; }, 10s);
        closeIcmpHandle();
        bool waited = returned.load();
        echo.join();
        auto later = pingOnce("127.0.0.1", 500ms);
        bool laterFails = !later && later.error().mensagem == "IcmpCreateFile falhou";
        writeLinuxFile(ignore, "0");
        std::exit(inFlight && waited && laterFails ? 0
                                                   : 10 + inFlight + 2 * waited + 4 * laterFails);
      },
      ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace rivanto
