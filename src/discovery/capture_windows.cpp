// The capture on Windows: a PktMon recording of the watched ports, converted to text and reduced
// to flows. Every run leaves no recording, no text file and no PktMon filter behind.
#include "discovery/capture.h"

#include <windows.h>

#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/process.h"
#include "base/text.h"
#include "discovery/pktmon.h"

namespace rivanto {

namespace {

const char* const semEspaco = "pouco espaço no disco para ver as conexões";

// Below this the recording could fill the disk.
constexpr std::uint64_t minimumFreeMB = 40;
// With a gigabyte free the recording may grow to 512 MB; otherwise it stops at 16 MB.
constexpr std::uint64_t largeRecordingFreeMB = 1024;
constexpr auto recoveryInterval = std::chrono::seconds(60);

std::mutex seamsMu;
PktmonSeams& seams() {
  static PktmonSeams current{
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::milliseconds length) { std::this_thread::sleep_for(length); },
      [](const std::string& folder) { return espacoLivreMB(folder); },
      // The system folder as Windows reports it, never as the environment says: the program
      // runs elevated, and its environment comes from the user who started it.
      [](const std::string& program) { return rivanto::systemTool(program); },
  };
  return current;
}
PktmonSeams currentSeams() {
  std::lock_guard lock(seamsMu);
  return seams();
}

std::mutex recoveryMu;
std::optional<std::chrono::steady_clock::time_point> lastRecovery;

std::string system32(const std::string& program) {
  return currentSeams().systemTool(program);
}

std::string trimmedOutput(const Execucao& run) {
  return std::string(trimSpace(run.saida));
}

void removeFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(pathFromUtf8(path), ignored);
}

bool nonEmptyFile(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(pathFromUtf8(path), error);
  return !error && size > 0;
}

// Runs a step when the scope ends, whichever way it ends.
template <class Step>
struct AtExit {
  Step step;
  ~AtExit() { step(); }
};
template <class Step>
AtExit(Step) -> AtExit<Step>;

// The filter of one watched port, named "ZUVEL" and the port.
std::vector<std::string> filterAdd(int port) {
  std::string number = std::to_string(port);
  return {"filter", "add", "ZUVEL" + number, "-t", "UDP", "-p", number};
}

} // namespace

PktmonSeams setPktmonSeams(PktmonSeams replacement) {
  {
    std::lock_guard lock(recoveryMu);
    lastRecovery.reset();
  }
  std::lock_guard lock(seamsMu);
  return std::exchange(seams(), std::move(replacement));
}

void destravarPktmon(const std::string& pktmon) {
  PktmonSeams seams = currentSeams();
  {
    std::lock_guard lock(recoveryMu);
    auto now = seams.now();
    if (lastRecovery && now - *lastRecovery < recoveryInterval) return;
    lastRecovery = now;
  }
  runHidden(pktmon, {"stop"});
  std::string logman = system32("logman.exe");
  for (const char* session : {"PktMon", "PktMonCapture"})
    runHidden(logman, {"stop", session, "-ets"});
  runHidden(pktmon, {"unload"});
  runHidden(pktmon, {"filter", "remove"});
  seams.pause(std::chrono::seconds(1));
}

Result<std::vector<Flow>> captureUDP(const std::vector<int>& ports,
                                     std::chrono::milliseconds duration) {
  PktmonSeams seams = currentSeams();
  std::string pktmon = system32("PktMon.exe");
  if (pktmon.empty() || !fileExists(pktmon)) return falha("pktmon não encontrado neste Windows");

  std::string folder = dataDir();
  std::uint64_t freeMB = seams.freeSpace(folder);
  if (freeMB < minimumFreeMB) return falha(semEspaco);

  std::string stamp = captureStamp(std::chrono::system_clock::now());
  std::string recording = joinPath(folder, "captura-" + stamp + ".etl");
  std::string text = joinPath(folder, "captura-" + stamp + ".txt");
  removeFile(recording);
  removeFile(text);
  AtExit removeFiles{[&] {
    removeFile(recording);
    removeFile(text);
  }};

  runHidden(pktmon, {"stop"});
  runHidden(pktmon, {"filter", "remove"});
  AtExit removeFilters{[&] { runHidden(pktmon, {"filter", "remove"}); }};

  for (int port : ports) {
    Execucao added = runHidden(pktmon, filterAdd(port));
    if (!added.ok()) return falha("pktmon filter: " + trimmedOutput(added));
  }

  const std::vector<std::string> start{"start",       "--capture",
                                       "--pkt-size",  "128",
                                       "--file-size", freeMB >= largeRecordingFreeMB ? "512" : "16",
                                       "--file-name", recording};
  Execucao first = runHidden(pktmon, start);
  if (!first.ok()) {
    if (faltouEspaco(first.saida)) return falha(semEspaco);
    destravarPktmon(pktmon);
    for (int port : ports)
      runHidden(pktmon, filterAdd(port));
    removeFile(recording);
    Execucao second = runHidden(pktmon, start);
    if (!second.ok()) {
      std::string reason = trimmedOutput(second);
      if (reason.empty()) reason = trimmedOutput(first);
      if (faltouEspaco(reason)) return falha(semEspaco);
      return falha("pktmon start: " + reason);
    }
  }

  seams.pause(duration);

  Execucao stopped = runHidden(pktmon, {"stop"});
  if (!stopped.ok()) return falha("pktmon stop: " + trimmedOutput(stopped));
  if (!nonEmptyFile(recording))
    return falha("a captura veio vazia (outro programa pode ter parado o pktmon)");

  if (!runHidden(pktmon, {"etl2txt", recording, "--out", text}).ok()) {
    // Older PktMon versions know the conversion as "format".
    Execucao format = runHidden(pktmon, {"format", recording, "-o", text});
    if (!format.ok()) return falha("pktmon etl2txt: " + trimmedOutput(format));
  }

  auto content = readFile(text, std::numeric_limits<std::size_t>::max());
  if (!content) return falha(lastSystemError());
  return parseFlows(*content, ports);
}

std::uint64_t espacoLivreMB(const std::string& folder) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(toWide(folder).c_str(), &available, nullptr, nullptr))
    return std::numeric_limits<std::uint64_t>::max();
  return available.QuadPart >> 20;
}

} // namespace rivanto
