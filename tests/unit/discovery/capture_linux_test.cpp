// A real capture: the test moves two threads into network namespaces of their own, joined by a
// veth pair, so that packets really leave a device. The "game" side (10.9.0.1) sends to a
// public server address held by the peer side, which answers from the watched port. Both
// namespaces end with their threads; nothing outlives the test.
#include "discovery/capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;

constexpr const char* serverAddress = "45.67.89.10";
constexpr int watchedPort = 5056;
constexpr int outgoingPayload = 100, replyPayload = 50;

bool ip(const std::vector<std::string>& args) {
  return runHidden("ip", args).ok();
}

sockaddr_in address(const char* text, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, text, &a.sin_addr);
  return a;
}

// A UDP socket bound to the address and port (0: the system's choice); -1 on failure.
int boundSocket(const char* text, int port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = address(text, port);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int portOf(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

void sendTo(int fd, const char* to, int port, int payload) {
  std::string data(static_cast<std::size_t>(payload), 'x');
  sockaddr_in a = address(to, port);
  ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

struct Outcome {
  std::string setupError;
  Result<std::vector<Flow>> flows = falha("não rodou");
  int gamePort = 0;
};

TEST(CaptureLinux, CountsBothDirectionsOfAWatchedFlowThatLeavesADevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "precisa de root para criar namespaces de rede";

  std::promise<pid_t> peerThread;
  std::promise<bool> linked;
  std::promise<int> peerSocket;
  std::promise<void> finished;
  std::shared_future<void> done = finished.get_future().share();

  // The peer: the public server, in a namespace of its own.
  std::thread peer([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      peerThread.set_value(-1);
      return;
    }
    peerThread.set_value(::gettid());
    int fd = -1;
    if (linked.get_future().get() && ip({"link", "set", "v1", "up"}) &&
        ip({"addr", "add", std::string(serverAddress) + "/32", "dev", "v1"}) &&
        ip({"route", "add", "10.9.0.0/24", "dev", "v1"}))
      fd = boundSocket(serverAddress, watchedPort);
    peerSocket.set_value(fd);
    done.wait();
    if (fd >= 0) ::close(fd);
  });

  Outcome outcome;
  std::thread game([&] {
    pid_t tid = peerThread.get_future().get();
    if (tid < 0 || ::unshare(CLONE_NEWNET) != 0) {
      linked.set_value(false);
      outcome.setupError = "unshare falhou";
      return;
    }
    std::string peerNamespace =
        "/proc/" + std::to_string(::getpid()) + "/task/" + std::to_string(tid) + "/ns/net";
    bool ok =
        ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1", "netns", peerNamespace});
    linked.set_value(ok);
    ok = ok && ip({"addr", "add", "10.9.0.1/24", "dev", "v0"}) && ip({"link", "set", "v0", "up"}) &&
         ip({"route", "add", "default", "dev", "v0"});
    int gameFd = ok ? boundSocket("10.9.0.1", 0) : -1;
    int serverFd = peerSocket.get_future().get();
    if (gameFd < 0 || serverFd < 0) {
      outcome.setupError = "a rede do teste não subiu";
    } else {
      outcome.gamePort = portOf(gameFd);
      std::atomic<bool> stop{false};
      // Traffic for the whole capture: to the server's watched and unwatched ports, and the
      // server's replies from the watched one.
      std::thread traffic([&] {
        while (!stop) {
          sendTo(gameFd, serverAddress, watchedPort, outgoingPayload);
          sendTo(gameFd, serverAddress, watchedPort + 1, 30);
          sendTo(serverFd, "10.9.0.1", outcome.gamePort, replyPayload);
          std::this_thread::sleep_for(5ms);
        }
      });
      outcome.flows = captureUDP({watchedPort}, 600ms);
      stop = true;
      traffic.join();
    }
    if (gameFd >= 0) ::close(gameFd);
  });

  game.join();
  finished.set_value();
  peer.join();

  ASSERT_EQ(outcome.setupError, "");
  ASSERT_TRUE(outcome.flows) << outcome.flows.error().mensagem;
  ASSERT_EQ(outcome.flows->size(), 1u);
  const Flow& flow = outcome.flows->front();
  EXPECT_EQ(flow.IP, serverAddress);
  EXPECT_EQ(flow.Port, watchedPort);
  EXPECT_EQ(flow.Local, outcome.gamePort);
  // Each packet counts its whole IP length; solve for how many went out and came back.
  const std::int64_t out = outgoingPayload + 28, back = replyPayload + 28;
  std::int64_t extra = flow.Bytes - back * flow.Pkts;
  ASSERT_EQ(extra % (out - back), 0) << flow.Bytes << " bytes em " << flow.Pkts << " pacotes";
  std::int64_t sent = extra / (out - back);
  EXPECT_GE(sent, 1);
  EXPECT_GE(flow.Pkts - sent, 1);
}

TEST(EspacoLivreLinux, AFolderThatCannotBeMeasuredCountsAsPlenty) {
  EXPECT_EQ(espacoLivreMB("/nao/existe"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_LT(espacoLivreMB("/tmp"), std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace rivanto
