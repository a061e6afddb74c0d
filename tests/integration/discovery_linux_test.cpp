/*
 * Checks that the program notices a running game by its process name and the addresses it talks
 * to, learns routes from them and connects by itself. Game starts a UDP program under unshare,
 * renamed with exec -a, inside a fresh network namespace with a veth and a default route; SIGUSR1
 * makes it use its second address. The Discovery fixture starts the program on a temporary folder,
 * and each step polls its state until the flows, pending routes and connection match.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/json.h"
#include "integration/relay_key.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

// posix_spawnp takes the environment explicitly, so the game inherits this test's.
extern char** environ;

namespace rivanto::testing {
namespace {

// The game stand-in, running as "albion-online.exe" in a network namespace of its own with a
// route out, so its sockets connect to public addresses without any packet reaching anything.
class Game {
public:
  Game() {
    std::string script =
        "ip link set lo up && ip link add d0 type veth peer name d1 && ip link set d0 up && "
        "ip addr add 10.9.0.2/24 dev d0 && ip route add default dev d0 && "
        "exec -a albion-online.exe " UDP_GAME_BIN " 203.0.113.8:5056 198.51.100.9:5056";
    // unshare -n puts bash in a new network namespace; the script brings up lo and the veth, then
    // exec replaces bash with the game, so pid_ ends up naming the game's own process.
    const char* argv[] = {"unshare", "-n", "bash", "-c", script.c_str(), nullptr};
    posix_spawnp(&pid_, "unshare", nullptr, nullptr, const_cast<char**>(argv), environ);
  }
  ~Game() { end(); }
  void connectSecondServer() { ::kill(pid_, SIGUSR1); }
  // SIGKILL then waitpid reaps the process; resetting pid_ makes a second end() or the destructor
  // do nothing.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

class Discovery : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("RIVANTO_OFFLINE") == nullptr)
      GTEST_SKIP() << "needs a network namespace of its own (run through tools/offline)";
    ASSERT_TRUE(rivanto.started()) << rivanto.output();
  }
  void TearDown() override { std::system("ip link delete dev zuvel 2>/dev/null"); }

  Json post(const std::string& path, const Json& body) {
    Reply reply = rivanto.post(path, body.dump());
    EXPECT_EQ(reply.status, 200) << path << ": " << reply.body;
    return Json::parse(reply.body, nullptr, false);
  }
  Json state() { return rivanto.state(); }
  // A flow counts only with the game's process name and port 5056 as well as the address.
  static bool hasFlow(const Json& s, const std::string& ip) {
    for (const Json& flow : s["flows"])
      if (flow["ip"] == ip && flow["proc"] == "albion-online.exe" && flow["port"] == 5056)
        return true;
    return false;
  }

  TempDir data;
  RivantoProcess rivanto{data.path()};
};

TEST_F(Discovery, TheRunningGameIsSeenLearnedAndConnectedByItself) {
  post("/api/import", {{"server", "sp2-br"}, {"conf", relayKey}});
  // autoConnect lets the program connect as soon as it sees the game, using the key imported just
  // before.
  post("/api/settings", {{"autoConnect", true}});

  Game game;
  ASSERT_TRUE(waitFor([&] {
    Json s = state();
    return s["gameRunning"] == true && s["connected"] == true && hasFlow(s, "203.0.113.8");
  })) << state().dump();
  EXPECT_EQ(state()["connectedGame"], "albion-americas");
  // The learned address is saved as its /24 in the game's route file.
  EXPECT_NE(readText(data.path() + "/ZUVEL/rotas-albion-americas.txt").find("203.0.113.0/24"),
            std::string::npos);

  // A server met while connected waits for the next bring-up.
  game.connectSecondServer();
  // The second address is seen, but since a tunnel is up its /24 only waits in pending.
  ASSERT_TRUE(waitFor([&] {
    Json s = state();
    return hasFlow(s, "198.51.100.9") && s["pending"] == Json::array({"198.51.100.0/24"});
  })) << state().dump();

  // The user's disconnect holds while the game runs ...
  post("/api/disconnect", Json::object());
  game.end();
  // The EXPECT inside the poll checks that every sample stays disconnected until the game stops,
  // so the disconnect is not undone while it runs.
  ASSERT_TRUE(waitFor([&] {
    Json s = state();
    EXPECT_EQ(s["connected"], false);
    return s["gameRunning"] == false;
  }));
  // ... and a new start of the game connects again.
  Game again;
  // A fresh start of the game must connect again without any further call.
  ASSERT_TRUE(waitFor([&] { return state()["connected"] == true; })) << state().dump();
}

} // namespace
} // namespace rivanto::testing
