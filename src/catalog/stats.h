// Latency probes: one ICMP echo a second to one IPv4 address, the last minute of samples, half
// an hour of per-minute averages, and the summary every latency figure of the program comes from.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/erro.h"
#include "base/json.h"
#include "base/sinal.h"

namespace rivanto {

// One measurement, or one minute bucket: At is then the bucket's first sample, Ms the mean of its
// answered samples and Lost true when none was answered.
struct sample {
  std::chrono::system_clock::time_point At{};
  double Ms = 0; // 0 when lost
  bool Lost = false;
  bool operator==(const sample&) const = default;
};

struct Stats {
  double Last = 0;
  double Avg = 0;
  double Jitter = 0;
  double LossPct = 0;
  int Spikes = 0;
  int Count = 0;
  std::vector<sample> History;
  bool operator==(const Stats&) const = default;
};

Json sampleToJson(const sample& s);
// A list of samples; null when empty, as the interface expects.
Json samplesToJson(const std::vector<sample>& list);
Json statsToJson(const Stats& stats);
// sampleToJson's text, made once when a sample is recorded: a sample never changes, and
// formatting its time is most of the cost of the once-a-second state document.
std::string sampleText(const sample& s);

// One echo: the round-trip time, or an error ("IcmpCreateFile falhou", "IP inválido",
// "sem resposta").
using Pinger =
    std::function<Result<std::chrono::microseconds>(const std::string&, std::chrono::milliseconds)>;

class Probe {
public:
  static constexpr std::size_t maxSamples = 60;
  static constexpr std::size_t maxMinutes = 30;

  explicit Probe(Pinger ping = nullptr, Clock clock = systemClock());
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Pings the target once a second until stop is requested; an empty target pings nothing.
  void run(const Sinal& stop);

  void add(std::chrono::system_clock::time_point at, bool lost, double ms);
  // Aims the probe at a new target and forgets everything measured so far.
  void reset(const std::string& target);
  // Resets only when the target differs (checked and changed under one lock); true when it did.
  bool retarget(const std::string& target);
  // Forgets everything measured but keeps the target, in one step.
  void restart();

  std::string target() const;
  Stats stats() const;
  // stats() without the history, for callers that only read the figures.
  Stats figures() const;
  // The target together with the figures measured for it (no history), taken under one lock.
  std::pair<std::string, Stats> targetStats() const;
  // Closed buckets, oldest first, then the open one.
  std::vector<sample> minuteHistory() const;

  // What statsToJson(stats()) and samplesToJson(minuteHistory()) write, from the texts made
  // when the samples were recorded.
  void writeStats(JsonWriter& out) const;
  void writeMinutes(JsonWriter& out) const;

private:
  void closeMinute(); // with mu held
  Stats statsLocked(bool withHistory) const;
  void addLocked(std::chrono::system_clock::time_point at, bool lost, double ms);
  void clearLocked(const std::string& target);

  Pinger ping_;
  Clock clock_;

  mutable std::mutex mu;
  std::string target_;
  std::vector<sample> samples_;
  std::vector<std::string> sampleTexts_; // sampleText of each of samples_
  std::vector<sample> minutes_;
  std::vector<std::string> minuteTexts_; // sampleText of each of minutes_
  std::vector<sample> cur_;
  // Counts resets, so a ping still in flight across one is not mixed into the new figures.
  std::uint64_t generation_ = 0;
};

} // namespace rivanto
