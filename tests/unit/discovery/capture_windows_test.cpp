// The PktMon capture against a stand-in PktMon.exe and logman.exe placed in a temporary
// system folder of the test: the command lines they receive, the errors, and what is left behind.
#include "discovery/capture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "discovery/pktmon.h"
#include "support/data_dir.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;

const std::string semEspaco = "pouco espaço no disco para ver as conexões";

// What the stand-in's conversion hands back: one flow on each watched port.
const std::string pktmonText = "PktGroupId 1, OriginalSize 142\n"
                               "\tIP 192.168.0.5.50000 > 45.1.2.3.5056: UDP, length 100\n"
                               "PktGroupId 2, OriginalSize 60\n"
                               "\tIP 46.1.1.1.5055 &gt; 192.168.0.5.50001: UDP, length 10\n";

void setVar(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}

class CaptureWindows : public ::testing::Test {
protected:
  void SetUp() override {
    auto system32 = std::filesystem::path(pathFromUtf8(root_.path())) / "System32";
    std::filesystem::create_directories(system32);
    auto fake = pathFromUtf8(ownExecutablePath()).parent_path() / "pktmon_fake.exe";
    for (const char* name : {"PktMon.exe", "logman.exe"})
      std::filesystem::copy_file(fake, system32 / name);
    log_ = joinPath(work_.path(), "comandos.txt");
    setVar("FAKE_PKTMON_LOG", log_);
    std::string text = joinPath(work_.path(), "saida.txt");
    std::ofstream(pathFromUtf8(text), std::ios::binary) << pktmonText;
    setVar("FAKE_PKTMON_TEXT", text);
    setVar("FAKE_PKTMON_MODE", "");
    saved_ =
        setPktmonSeams({[this] { return now_; },
                        [this](std::chrono::milliseconds length) { pauses_.push_back(length); },
                        [this](const std::string& folder) {
                          folders_.push_back(folder);
                          return freeMB_;
                        },
                        [this](const std::string& program) {
                          return pathToUtf8(std::filesystem::path(pathFromUtf8(root_.path())) /
                                            "System32" / program);
                        }});
  }

  void TearDown() override {
    setPktmonSeams(saved_);
    for (const char* name : {"FAKE_PKTMON_LOG", "FAKE_PKTMON_TEXT", "FAKE_PKTMON_MODE"})
      setVar(name, "");
  }

  static void mode(const std::string& words) { setVar("FAKE_PKTMON_MODE", words); }

  Result<std::vector<Flow>> capture() { return captureUDP({5055, 5056}, 250ms); }

  // The command lines the stand-ins received, the data folder written as DADOS and the stamp as
  // X, after checking that one stamp named both files.
  std::vector<std::string> commands() {
    std::vector<std::string> lines;
    auto text = readFile(log_);
    if (!text) return lines;
    std::set<std::string> stamps;
    const std::regex file("captura-([0-9a-z]+)\\.(etl|txt)");
    for (std::string line : splitLines(*text)) {
      if (line.empty()) continue;
      for (std::size_t at; (at = line.find(dataDir())) != std::string::npos;)
        line.replace(at, dataDir().size(), "DADOS");
      for (std::sregex_iterator it(line.begin(), line.end(), file), end; it != end; ++it)
        stamps.insert((*it)[1]);
      lines.push_back(std::regex_replace(line, file, "captura-X.$2"));
    }
    EXPECT_LE(stamps.size(), 1u);
    return lines;
  }

  // Neither capture file nor a PktMon filter is left.
  void expectNothingLeft() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(pathFromUtf8(dataDir()), error))
      EXPECT_FALSE(pathToUtf8(entry.path().filename()).starts_with("captura"))
          << pathToUtf8(entry.path());
    auto filters = readFile(log_ + ".filters");
    EXPECT_EQ(filters.value_or(""), "");
  }

  testing::DataDir data_;
  testing::TempDir root_, work_;
  std::string log_;
  PktmonSeams saved_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(1h);
  std::vector<std::chrono::milliseconds> pauses_;
  std::vector<std::string> folders_;
  std::uint64_t freeMB_ = 2048;
};

const std::vector<std::string> clearAndFilter{
    "pktmon stop",
    "pktmon filter remove",
    "pktmon filter add ZUVEL5055 -t UDP -p 5055",
    "pktmon filter add ZUVEL5056 -t UDP -p 5056",
};
const std::string start512 =
    "pktmon start --capture --pkt-size 128 --file-size 512 --file-name DADOS\\captura-X.etl";
const std::vector<std::string> recovery{
    "pktmon stop",
    "logman stop PktMon -ets",
    "logman stop PktMonCapture -ets",
    "pktmon unload",
    "pktmon filter remove",
    "pktmon filter add ZUVEL5055 -t UDP -p 5055",
    "pktmon filter add ZUVEL5056 -t UDP -p 5056",
};

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

void expectFlows(const std::vector<Flow>& flows) {
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[0].IP, "45.1.2.3");
  EXPECT_EQ(flows[0].Port, 5056);
  EXPECT_EQ(flows[0].Local, 50000);
  EXPECT_EQ(flows[0].Bytes, 128);
  EXPECT_EQ(flows[1].IP, "46.1.1.1");
  EXPECT_EQ(flows[1].Local, 50001);
  EXPECT_EQ(flows[1].Bytes, 38);
}

TEST_F(CaptureWindows, RecordsConvertsAndReadsTheWatchedPorts) {
  auto flows = capture();
  ASSERT_TRUE(flows) << flows.error().mensagem;
  expectFlows(*flows);
  EXPECT_EQ(commands(), join({clearAndFilter,
                              {start512, "pktmon stop",
                               "pktmon etl2txt DADOS\\captura-X.etl --out DADOS\\captura-X.txt",
                               "pktmon filter remove"}}));
  EXPECT_EQ(pauses_, std::vector<std::chrono::milliseconds>{250ms});
  EXPECT_EQ(folders_, std::vector<std::string>{dataDir()});
  expectNothingLeft();
}

TEST_F(CaptureWindows, AnOlderPktMonConvertsWithFormat) {
  mode("no-etl2txt");
  auto flows = capture();
  ASSERT_TRUE(flows) << flows.error().mensagem;
  expectFlows(*flows);
  std::vector<std::string> lines = commands();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "pktmon format DADOS\\captura-X.etl -o DADOS\\captura-X.txt");
  expectNothingLeft();
}

TEST_F(CaptureWindows, FreeSpaceDecidesWhetherAndHowLargeTheRecordingMayGrow) {
  const std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();
  for (auto [free, size] : std::vector<std::pair<std::uint64_t, const char*>>{
           {40, "16"}, {1023, "16"}, {1024, "512"}, {unknown, "512"}}) {
    std::filesystem::remove(pathFromUtf8(log_));
    freeMB_ = free;
    ASSERT_TRUE(capture()) << free;
    EXPECT_EQ(commands().at(4), "pktmon start --capture --pkt-size 128 --file-size " +
                                    std::string(size) + " --file-name DADOS\\captura-X.etl")
        << free;
  }
  std::filesystem::remove(pathFromUtf8(log_));
  freeMB_ = 39;
  auto flows = capture();
  ASSERT_FALSE(flows);
  EXPECT_EQ(flows.error().mensagem, semEspaco);
  EXPECT_TRUE(commands().empty()); // refused before any command ran
}

TEST_F(CaptureWindows, WithoutPktMonNothingRuns) {
  std::filesystem::remove(pathFromUtf8(joinPath(joinPath(root_.path(), "System32"), "PktMon.exe")));
  auto flows = capture();
  ASSERT_FALSE(flows);
  EXPECT_EQ(flows.error().mensagem, "pktmon não encontrado neste Windows");
  EXPECT_TRUE(commands().empty());
}

struct Failure {
  const char* mode;
  std::string error;
  bool recovers;
};

TEST_F(CaptureWindows, EachFailureIsReportedAndLeavesNothingBehind) {
  for (const Failure& c : std::vector<Failure>{
           {"filter-fails", "pktmon filter: Filtro rejeitado: porta invalida", false},
           {"no-space", semEspaco, false},
           {"start-fails", "pktmon start: driver ocupado", true},
           {"start-fails,silent-retry", "pktmon start: driver ocupado", true},
           {"stop-fails", "pktmon stop: nada para parar", false},
           {"empty", "a captura veio vazia (outro programa pode ter parado o pktmon)", false},
           {"no-etl2txt,no-format", "pktmon etl2txt: formato indisponivel", false},
       }) {
    std::filesystem::remove(pathFromUtf8(log_));
    std::filesystem::remove(pathFromUtf8(log_ + ".starts"));
    now_ += 1h; // each case may run the recovery
    mode(c.mode);
    auto flows = capture();
    ASSERT_FALSE(flows) << c.mode;
    EXPECT_EQ(flows.error().mensagem, c.error) << c.mode;
    std::vector<std::string> lines = commands();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "logman stop PktMon -ets"), c.recovers ? 1 : 0)
        << c.mode;
    EXPECT_EQ(lines.back(), "pktmon filter remove") << c.mode;
    expectNothingLeft();
  }
}

TEST_F(CaptureWindows, AFilterFailureStartsNoCapture) {
  mode("filter-fails");
  ASSERT_FALSE(capture());
  EXPECT_EQ(commands(), (std::vector<std::string>{"pktmon stop", "pktmon filter remove",
                                                  "pktmon filter add ZUVEL5055 -t UDP -p 5055",
                                                  "pktmon filter remove"}));
}

TEST_F(CaptureWindows, AStuckPktMonIsFreedAndStartedAgain) {
  mode("start-fails-once");
  auto flows = capture();
  ASSERT_TRUE(flows) << flows.error().mensagem;
  expectFlows(*flows);
  EXPECT_EQ(commands(), join({clearAndFilter,
                              {start512},
                              recovery,
                              {start512, "pktmon stop",
                               "pktmon etl2txt DADOS\\captura-X.etl --out DADOS\\captura-X.txt",
                               "pktmon filter remove"}}));
  EXPECT_EQ(pauses_, (std::vector<std::chrono::milliseconds>{1s, 250ms}));
  expectNothingLeft();
}

TEST_F(CaptureWindows, TheRecoveryRunsAtMostOnceAMinute) {
  mode("start-fails");
  auto recoveries = [&] {
    std::filesystem::remove(pathFromUtf8(log_));
    EXPECT_FALSE(capture());
    auto lines = commands();
    return std::count(lines.begin(), lines.end(), "logman stop PktMonCapture -ets");
  };
  EXPECT_EQ(recoveries(), 1);
  now_ += 59s;
  EXPECT_EQ(recoveries(), 0);
  now_ += 2s;
  EXPECT_EQ(recoveries(), 1);
}

TEST(EspacoLivreWindows, MeasuresARealFolderAndTreatsFailureAsPlenty) {
  testing::TempDir folder;
  std::uint64_t free = espacoLivreMB(folder.path());
  EXPECT_GT(free, 0u);
  EXPECT_LT(free, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(espacoLivreMB(joinPath(folder.path(), "nao-existe")),
            std::numeric_limits<std::uint64_t>::max());
}

} // namespace
} // namespace rivanto
