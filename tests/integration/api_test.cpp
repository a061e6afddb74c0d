/*
 * Tests the program's local HTTP API by starting a real rivanto process for each test, with a
 * fresh temporary data folder, through the Api fixture. The tests check that every route needs the
 * token of this run. They check that only the process's own host and origin are answered, and that
 * the token and body limits are settled from the head alone. They also check what the state reply
 * holds at start and after selections, settings and probes. Refused requests go through a helper
 * that expects 400 with a JSON message.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

class Api : public ::testing::Test {
protected:
  // Stops the test at once, showing the process's output, so no test talks to a process that never
  // served.
  void SetUp() override { ASSERT_TRUE(rivanto.started()) << rivanto.output(); }

  Json state() {
    Reply reply = rivanto.get("/api/state");
    // The body is still parsed when the status is wrong, so the test can go on and report more.
    EXPECT_EQ(reply.status, 200);
    return Json::parse(reply.body);
  }
  // The error message of a refused request, or "" when it succeeded.
  std::string error(const std::string& path, const std::string& body) {
    Reply reply = rivanto.post(path, body);
    if (reply.status == 200) return "";
    EXPECT_EQ(reply.status, 400) << reply.body;
    EXPECT_EQ(reply.contentType, "application/json");
    // A 400 reply without an "error" member yields "?", which differs from every expected message.
    return Json::parse(reply.body).value("error", "?");
  }

  // The data folder is declared before rivanto. Members are built in declaration order, so the
  // folder exists before the process starts, and destroyed in reverse order, so the process ends
  // before its folder is removed.
  TempDir data;
  RivantoProcess rivanto{data.path()};
};

TEST_F(Api, EveryRouteNeedsThisRunsToken) {
  for (const char* path : {"/api/state", "/api/select", "/api/connect", "/api/settings",
                           "/api/quit", "/api/procurar-atualizacao"}) {
    SCOPED_TRACE(path);
    // Three wrong tokens: no header at all, thirty-two zeros, and the real token with one
    // character added, so a match on a prefix would also be refused.
    for (const std::string& token : {std::string(), std::string(32, '0'), rivanto.token() + "0"}) {
      std::map<std::string, std::string> headers;
      if (!token.empty()) headers["X-Zuvel-Token"] = token;
      Reply reply = httpRequest(rivanto.address(), "POST", path, headers, "{}");
      EXPECT_EQ(reply.status, 403);
      EXPECT_EQ(reply.body, "proibido\n");
      EXPECT_EQ(reply.contentType, "text/plain; charset=utf-8");
    }
  }
  EXPECT_TRUE(rivanto.running()); // the refused /api/quit did nothing
}

// Another name for 127.0.0.1 (DNS rebinding) or a page of another origin reaches nothing.
TEST_F(Api, OnlyItsOwnHostAndOriginGetThrough) {
  std::string port = rivanto.address().substr(rivanto.address().rfind(':') + 1);
  struct Case {
    std::string path, host, origin;
    int status;
  };
  // Both loopback names are accepted as Host, and an Origin must repeat the same scheme and port.
  // So https, port 1 and the literal "null" are all refused.
  for (const Case& c : {
           Case{"/api/state", "127.0.0.1:" + port, "", 200},
           Case{"/api/state", "localhost:" + port, "", 200},
           Case{"/", "localhost:" + port, "", 200},
           Case{"/api/state", "evil.example:" + port, "", 403},
           Case{"/", "evil.example:" + port, "", 403},
           Case{"/api/state", "127.0.0.1:" + port, "http://127.0.0.1:" + port, 200},
           Case{"/api/state", "127.0.0.1:" + port, "http://localhost:" + port, 200},
           Case{"/api/state", "127.0.0.1:" + port, "http://evil.example", 403},
           Case{"/api/state", "127.0.0.1:" + port, "http://127.0.0.1:1", 403},
           Case{"/api/state", "127.0.0.1:" + port, "https://127.0.0.1:" + port, 403},
           Case{"/api/state", "127.0.0.1:" + port, "null", 403},
           Case{"/api/quit", "127.0.0.1:" + port, "http://evil.example", 403},
       }) {
    SCOPED_TRACE(c.path + " " + c.host + " " + c.origin);
    std::map<std::string, std::string> headers{{"Host", c.host},
                                               {"X-Zuvel-Token", rivanto.token()}};
    if (!c.origin.empty()) headers["Origin"] = c.origin;
    // No body is sent, so a refusal here comes from the Host and Origin checks alone.
    Reply reply = httpRequest(rivanto.address(), "POST", c.path, headers);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(reply.body, "proibido\n");
    }
  }
  EXPECT_TRUE(rivanto.running()); // the refused /api/quit did nothing
}

// The token and the body limit are settled from the header, before any body is read: a refused
// request is answered while its declared body has not even been sent.
TEST_F(Api, TokenAndBodyLimitAreCheckedBeforeTheBody) {
  // Builds only the request head: its Content-Length promises a body that is never sent, so a
  // reply can only come from a decision made on the headers.
  auto head = [&](const std::string& path, const std::string& token, std::size_t length) {
    return "POST " + path + " HTTP/1.1\r\nHost: " + rivanto.address() +
           "\r\nX-Zuvel-Token: " + token + "\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  RawConnection wrongToken(rivanto.address());
  // Declares 10 MiB (10 << 20 bytes), far above any route's limit, yet the wrong token alone earns
  // 403.
  ASSERT_TRUE(wrongToken.send(head("/api/connect", std::string(32, '0'), 10u << 20)));
  Reply reply = wrongToken.read();
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.body, "proibido\n");

  struct Case {
    std::string path;
    std::size_t limit;
  };
  for (const Case& c : {Case{"/api/settings", 4096}, Case{"/api/select", 65536}}) {
    SCOPED_TRACE(c.path);
    RawConnection tooLong(rivanto.address());
    // One byte over the route's limit is refused with 413 before any byte of body is sent.
    ASSERT_TRUE(tooLong.send(head(c.path, rivanto.token(), c.limit + 1)));
    reply = tooLong.read();
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.body,
              "corpo do pedido grande demais (limite de " + std::to_string(c.limit) + " bytes)\n");
    // A body of exactly the limit is read and decoded.
    std::string body = R"({"game":"cs2-br","pad":")";
    // The prefix is 24 characters and the closing quote and brace are 2. For the 4096 limit that
    // leaves 4070 'x' characters, so the body is exactly the limit.
    body += std::string(c.limit - body.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), c.limit);
    EXPECT_EQ(rivanto.post(c.path, body).status, 200);
  }
  // Set by the select body that was padded to its limit, showing it was decoded and acted on.
  EXPECT_EQ(state()["selectedGame"], "cs2-br");
}

TEST_F(Api, StateAtStart) {
  Json s = state();
  EXPECT_EQ(s["version"], "0.9.7");
  EXPECT_EQ(s["selectedGame"], "albion-americas");
  EXPECT_EQ(s["direct"], Json({{"ms", 0}})); // fewer than five answered samples
  EXPECT_EQ(s["connected"], false);
  EXPECT_TRUE(s["baseline"].is_null());
  EXPECT_TRUE(s["location"].is_null());
  EXPECT_EQ(s["flows"], Json::array());
  EXPECT_EQ(s["wireguard"], true); // the stand-in tools
  EXPECT_EQ(s["choice"], "sp2");
  EXPECT_EQ(s["auto"], true);
  EXPECT_EQ(s["atualizacao"]["estado"], ""); // no update work at start yet
  EXPECT_FALSE(s.contains("pending"));
  EXPECT_FALSE(s.contains("connectedFor"));
  // Members in ascending key order; every member present.
  std::vector<std::string> keys;
  for (auto it = s.begin(); it != s.end(); ++it)
    keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  for (const char* key :
       {"admin", "wgInstalacao", "games", "servers", "connectedGame", "connectedServer", "error",
        "options", "suggest", "sys", "autoConnect", "gameRunning", "learnError", "registro"})
    EXPECT_TRUE(s.contains(key)) << key;
  // These counts and positions follow the program's own catalogue of games and servers.
  ASSERT_EQ(s["games"].size(), 3u);
  EXPECT_TRUE(s["games"][1]["learnPorts"].is_null());
  EXPECT_FALSE(s["games"][1].contains("accent"));
  EXPECT_EQ(s["games"][2]["cover"], "capas/valorant.jpg");
  ASSERT_EQ(s["servers"].size(), 4u);
  EXPECT_EQ(s["servers"][1]["imported"], false);
}

TEST_F(Api, UnreachableProbesCountLostSamples) {
  // Nothing beyond loopback answers here, so every echo is lost.
  ASSERT_TRUE(waitFor([&] { return state()["servers"][0]["stats"]["count"] >= 2; }));
  Json s = state();
  EXPECT_EQ(s["servers"][0]["stats"]["lossPct"], 100);
  EXPECT_EQ(s["game"]["lossPct"], 100);
  int before = s["game"]["count"];
  // A growing count shows the game's probes keep running after the first reading.
  ASSERT_TRUE(waitFor([&] { return state()["game"]["count"] > before; }));
}

// The system monitor publishes this machine's processor and memory within its first samples.
TEST_F(Api, StateShowsLiveCpuAndMemory) {
  ASSERT_TRUE(waitFor([&] { return state()["sys"]["ramTotalGB"] > 0; }));
  Json sys = state()["sys"];
  EXPECT_GT(sys["ramUsedGB"], 0);
  EXPECT_LE(sys["ramUsedGB"], sys["ramTotalGB"]);
  EXPECT_GT(sys["ramPct"], 0);
  EXPECT_LE(sys["ramPct"], 100);
  EXPECT_FALSE(sys["cpuName"].get<std::string>().empty());
  // When the GPU reading is unavailable its percentage stays zero and is not left undefined.
  if (sys["gpuOk"] == false) {
    EXPECT_EQ(sys["gpuPct"], 0);
  }
  // Some work is done on this machine between two samples two seconds apart.
  ASSERT_TRUE(waitFor([&] { return state()["sys"]["cpuPct"] > 0; }));
  EXPECT_LE(state()["sys"]["cpuPct"], 100);
}

TEST_F(Api, SelectChecksTheGame) {
  // Game ids are matched case-sensitively, and a body that is not JSON gets the same message as an
  // unknown game.
  EXPECT_EQ(error("/api/select", R"({"game":"CS2-BR"})"), "jogo desconhecido");
  EXPECT_EQ(error("/api/select", "not json"), "jogo desconhecido");
  EXPECT_EQ(error("/api/select", R"({"game":"cs2-br"})"), "");
  Json s = state();
  EXPECT_EQ(s["selectedGame"], "cs2-br");
  // Selecting a game with no saved choice takes that game's own default server.
  EXPECT_EQ(s["choice"], "sp2-br");
}

TEST_F(Api, ConnectionRoutesRefuseBadBodies) {
  EXPECT_EQ(error("/api/connect", "not json"), "jogo desconhecido");
  EXPECT_EQ(error("/api/connect", R"({"game":"cs2-br","server":"marte"})"),
            "servidor desconhecido");
  EXPECT_EQ(error("/api/choose", R"({"game":"x","server":"auto"})"), "jogo desconhecido");
  EXPECT_EQ(error("/api/choose", R"({"game":"cs2-br","server":"marte"})"), "servidor desconhecido");
  EXPECT_EQ(error("/api/import", R"({"server":"marte","conf":""})"), "servidor desconhecido");
}

TEST_F(Api, ChooseAndSettingsKeepEachOther) {
  EXPECT_EQ(error("/api/choose", R"({"game":"cs2-br","server":"wdc"})"), "");
  EXPECT_EQ(error("/api/settings", R"({"autoConnect":true})"), "");
  std::string file = readText(data.path() + "/ZUVEL/config.json");
  // The config file holds both the choose and the settings writes, with sorted keys, two-space
  // indentation and no final newline.
  EXPECT_EQ(file, "{\n  \"autoConnect\": true,\n  \"choice\": {\n    \"cs2-br\": \"wdc\"\n  }\n}");
  EXPECT_EQ(state()["autoConnect"], true);
  EXPECT_EQ(error("/api/settings", "{}"), ""); // absent: unchanged
  EXPECT_EQ(state()["autoConnect"], true);
  EXPECT_EQ(error("/api/settings", R"({"autoConnect":false})"), "");
  EXPECT_EQ(state()["autoConnect"], false);
  EXPECT_EQ(error("/api/select", R"({"game":"cs2-br"})"), "");
  Json s = state();
  EXPECT_EQ(s["choice"], "wdc");
  // The server saved by choose comes back on select, and auto is false because the choice was made
  // by hand.
  EXPECT_EQ(s["auto"], false);
}

TEST_F(Api, UpdateRequests) {
  // With nothing downloaded and verified, applying an update is refused with 400.
  EXPECT_EQ(error("/api/atualizar", ""), "não tem atualização pronta");
  Reply reply = rivanto.post("/api/procurar-atualizacao", "");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ok\":true}\n");
}

TEST_F(Api, PingToolAnswersEveryTargetWithAnOrdinaryReply) {
  Json refused = Json::parse(rivanto.get("/api/ping?alvo=um%20nome").body);
  // A bad target is answered with an ordinary JSON reply carrying ok false, not with an HTTP
  // error.
  EXPECT_EQ(refused, (Json{{"ok", false}, {"erro", "endereço inválido"}}));
  // Echoes to loopback need ICMP sockets, which the offline namespace's root has.
  if (std::getenv("RIVANTO_OFFLINE") == nullptr) return;
  // The encoded leading space is trimmed, so the reported ip is the bare address.
  Json answered = Json::parse(rivanto.get("/api/ping?alvo=%20127.0.0.1").body);
  EXPECT_EQ(answered["ok"], true) << answered.dump();
  EXPECT_EQ(answered["ip"], "127.0.0.1");
  EXPECT_TRUE(answered["ms"].is_number());
}

TEST_F(Api, RepliesAreHtmlSafe) {
  Reply reply = rivanto.post("/api/import", R"({"server":"sp","conf":"<script>&"})");
  EXPECT_EQ(reply.status, 400);
  // A configuration containing '<' and '&' is refused, and the refusal echoes no raw '<' back.
  EXPECT_EQ(reply.body.find('<'), std::string::npos) << reply.body;
}

} // namespace
} // namespace rivanto::testing
