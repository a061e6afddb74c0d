/*
 * Keeps one probe's samples and derives its figures from them. run pings the target about once a
 * second and records each result through addLocked. That appends the sample to the last-minute
 * window and the open minute bucket, and stores its text for the JSON writers. A sample 60 s or
 * more past the bucket's first sample closes the bucket into the half-hour list. mu guards all
 * state. A generation counter, raised by every reset, discards the results of pings started before
 * the reset.
 */
#include "catalog/stats.h"

#include <cmath>

#include "base/sinal.h"
#include "catalog/ping.h"

namespace rivanto {

namespace {

// A bucket made from the samples of one minute.
sample bucketOf(const std::vector<sample>& cur) {
  // cur must not be empty, since its front is read. Lost samples are left out of the mean: 20,
  // lost, 30 gives 25 ms, while all lost gives 0 ms and Lost true.
  int answered = 0;
  double sum = 0;
  for (const sample& s : cur) {
    if (s.Lost) continue;
    ++answered;
    sum += s.Ms;
  }
  return {cur.front().At, answered > 0 ? sum / answered : 0, answered == 0};
}

} // namespace

Json sampleToJson(const sample& s) {
  Json j = Json::object();
  j["at"] = rfc3339(s.At);
  j["ms"] = jsonNumber(s.Ms);
  j["lost"] = s.Lost;
  return j;
}

Json samplesToJson(const std::vector<sample>& list) {
  if (list.empty()) return nullptr;
  Json array = Json::array();
  for (const sample& s : list)
    array.push_back(sampleToJson(s));
  return array;
}

// Must write the same members in the same order as sampleToJson, since these texts stand in for it
// in writeStats and writeMinutes.
std::string sampleText(const sample& s) {
  JsonWriter out;
  out.beginObject();
  out.member("at", rfc3339(s.At));
  out.key("ms").number(s.Ms);
  out.member("lost", s.Lost);
  out.endObject();
  return out.take();
}

namespace {

// statsToJson's members, the history given as texts; a null history when there is none.
void writeStatsWith(JsonWriter& out, const Stats& stats, const std::vector<std::string>& history) {
  // Members follow statsToJson's order; each history text is inserted as is, already formatted
  // when its sample was recorded.
  out.beginObject();
  out.key("last").number(stats.Last);
  out.key("avg").number(stats.Avg);
  out.key("jitter").number(stats.Jitter);
  out.key("lossPct").number(stats.LossPct);
  out.member("spikes", stats.Spikes);
  out.member("count", stats.Count);
  out.key("history");
  if (history.empty()) {
    out.value(nullptr);
  } else {
    out.beginArray();
    for (const std::string& text : history)
      out.raw(text);
    out.endArray();
  }
  out.endObject();
}

} // namespace

Json statsToJson(const Stats& stats) {
  Json j = Json::object();
  j["last"] = jsonNumber(stats.Last);
  j["avg"] = jsonNumber(stats.Avg);
  j["jitter"] = jsonNumber(stats.Jitter);
  j["lossPct"] = jsonNumber(stats.LossPct);
  j["spikes"] = stats.Spikes;
  j["count"] = stats.Count;
  j["history"] = samplesToJson(stats.History);
  return j;
}

// A null pinger means pingOnce, so a caller can supply any other echo function with the same
// signature.
Probe::Probe(Pinger ping, Clock clock)
    : ping_(ping ? std::move(ping) : Pinger(pingOnce)), clock_(std::move(clock)) {}

void Probe::run(const Sinal& stop) {
  using namespace std::chrono;
  // A one-second ticker that keeps at most one tick waiting: a ping that outlasts a tick is
  // followed at once by the next ping, and the ticks missed beyond that one are dropped.
  auto tick = steady_clock::now() + seconds(1);
  while (!stop.fechado()) {
    std::string aim;
    std::uint64_t generation;
    {
      // Target and generation are read together, and the lock is dropped for the echo, which can
      // block for up to 1.5 s.
      std::lock_guard lock(mu);
      aim = target_;
      generation = generation_;
    }
    if (!aim.empty()) {
      auto rtt = ping_(aim, milliseconds(1500));
      // A failed echo is recorded as lost with 0 ms; microseconds become fractional ms, so 12000
      // µs gives 12.0.
      double ms = rtt ? static_cast<double>(duration_cast<microseconds>(*rtt).count()) / 1000 : 0;
      auto at = clock_();
      std::lock_guard lock(mu);
      // Skipped when a reset happened during the echo, so a result for an old target never enters
      // the new figures.
      if (generation == generation_) addLocked(at, !rtt, ms);
    }
    auto now = steady_clock::now();
    if (tick > now) {
      // A true result from esperarPor ends the loop at once, without waiting out the second.
      if (stop.esperarPor(tick - now)) return;
      tick += seconds(1);
    } else {
      // Behind schedule, the tick skips the missed seconds: a 1.5 s echo started at tick T ends at
      // T+1.5, the tick becomes T+2, and the next ping starts at once.
      while (tick <= now)
        tick += seconds(1);
    }
  }
}

void Probe::add(std::chrono::system_clock::time_point at, bool lost, double ms) {
  std::lock_guard lock(mu);
  addLocked(at, lost, ms);
}

void Probe::addLocked(std::chrono::system_clock::time_point at, bool lost, double ms) {
  // A sample at t=65 s closes a bucket that began at t=5 s and starts a new one with itself.
  if (!cur_.empty() && at - cur_.front().At >= std::chrono::seconds(60)) closeMinute();
  sample s{at, lost ? 0 : ms, lost};
  cur_.push_back(s);
  samples_.push_back(s);
  sampleTexts_.push_back(sampleText(s));
  // Only the newest maxSamples (60) are kept; samples and texts are trimmed together so their
  // indexes stay paired.
  if (samples_.size() > maxSamples) {
    auto excess = static_cast<std::ptrdiff_t>(samples_.size() - maxSamples);
    samples_.erase(samples_.begin(), samples_.begin() + excess);
    sampleTexts_.erase(sampleTexts_.begin(), sampleTexts_.begin() + excess);
  }
}

void Probe::closeMinute() {
  if (cur_.empty()) return;
  minutes_.push_back(bucketOf(cur_));
  minuteTexts_.push_back(sampleText(minutes_.back()));
  // The same trim for the bucket list, keeping the newest maxMinutes (30).
  if (minutes_.size() > maxMinutes) {
    auto excess = static_cast<std::ptrdiff_t>(minutes_.size() - maxMinutes);
    minutes_.erase(minutes_.begin(), minutes_.begin() + excess);
    minuteTexts_.erase(minuteTexts_.begin(), minuteTexts_.begin() + excess);
  }
  cur_.clear();
}

void Probe::reset(const std::string& target) {
  std::lock_guard lock(mu);
  clearLocked(target);
}

bool Probe::retarget(const std::string& target) {
  std::lock_guard lock(mu);
  if (target_ == target) return false;
  clearLocked(target);
  return true;
}

void Probe::restart() {
  std::lock_guard lock(mu);
  clearLocked(target_);
}

void Probe::clearLocked(const std::string& target) {
  target_ = target;
  samples_.clear();
  sampleTexts_.clear();
  minutes_.clear();
  minuteTexts_.clear();
  cur_.clear();
  // Raising the generation marks any echo in flight as stale for run.
  ++generation_;
}

std::string Probe::target() const {
  std::lock_guard lock(mu);
  return target_;
}

Stats Probe::stats() const {
  std::lock_guard lock(mu);
  return statsLocked(true);
}

Stats Probe::figures() const {
  std::lock_guard lock(mu);
  return statsLocked(false);
}

std::pair<std::string, Stats> Probe::targetStats() const {
  std::lock_guard lock(mu);
  return {target_, statsLocked(false)};
}

void Probe::writeStats(JsonWriter& out) const {
  std::lock_guard lock(mu);
  writeStatsWith(out, statsLocked(false), sampleTexts_);
}

void Probe::writeMinutes(JsonWriter& out) const {
  std::lock_guard lock(mu);
  // Null when nothing has been measured, as samplesToJson gives for an empty list.
  if (minutes_.empty() && cur_.empty()) {
    out.value(nullptr);
    return;
  }
  out.beginArray();
  for (const std::string& text : minuteTexts_)
    out.raw(text);
  // The open bucket still changes with every sample, so it is formatted here.
  if (!cur_.empty()) out.raw(sampleText(bucketOf(cur_)));
  out.endArray();
}

Stats Probe::statsLocked(bool withHistory) const {
  Stats st;
  // Count includes lost samples.
  st.Count = static_cast<int>(samples_.size());
  if (withHistory) st.History = samples_;
  if (samples_.empty()) return st;

  // Read in place: this runs for every probe on every state poll.
  std::size_t answered = 0;
  double sum = 0, diffs = 0, previous = 0;
  for (const sample& s : samples_) {
    if (s.Lost) continue;
    sum += s.Ms;
    // Jitter is the mean absolute step between consecutive answered samples, skipping lost ones:
    // 20, lost, 26, 23 gives (6+3)/2 = 4.5 ms.
    if (answered > 0) diffs += std::fabs(s.Ms - previous);
    previous = s.Ms;
    ++answered;
  }
  // Loss over the whole window: 3 lost of 60 gives 5%.
  st.LossPct = 100.0 * static_cast<double>(samples_.size() - answered) / st.Count;
  // Last is 0 whenever the newest sample was lost, even if earlier ones were answered.
  st.Last = samples_.back().Lost ? 0 : samples_.back().Ms;
  if (answered == 0) return st;

  st.Avg = sum / static_cast<double>(answered);
  if (answered >= 2) st.Jitter = diffs / static_cast<double>(answered - 1);
  for (const sample& s : samples_)
    if (!s.Lost && s.Ms > st.Avg + 30) ++st.Spikes;
  return st;
}

std::vector<sample> Probe::minuteHistory() const {
  std::lock_guard lock(mu);
  std::vector<sample> history = minutes_;
  if (!cur_.empty()) history.push_back(bucketOf(cur_));
  return history;
}

} // namespace rivanto
