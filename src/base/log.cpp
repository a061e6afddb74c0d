/*
 * Keeps one process-wide log destination behind logMu: openLog selects a file, logToStderr selects
 * standard error, closeLog selects nothing, and logf writes to whichever is current.
 */
#include "base/log.h"

#include "base/text.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/clock.h"
#include "base/filestore.h"

namespace rivanto {

namespace {
std::mutex logMu;
std::FILE* logFile = nullptr;
// logOpen tells a null logFile that means standard error apart from one that means the log is
// closed.
bool logOpen = false;
} // namespace

void openLog(const std::string& path) {
  std::lock_guard lock(logMu);
  if (logFile) std::fclose(logFile);
  logFile = openPrivateAppend(path);
  logOpen = true;
}

void logToStderr() {
  std::lock_guard lock(logMu);
  if (logFile) std::fclose(logFile);
  logFile = nullptr;
  logOpen = true;
}

void closeLog() {
  std::lock_guard lock(logMu);
  if (logFile) std::fclose(logFile);
  logFile = nullptr;
  logOpen = false;
}

void logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatTextV(format, args);
  va_end(args);

  LocalTime now = localTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &now.fields);

  // Formatting and the timestamp are done before the lock is taken, so the lock covers only the
  // writes that keep a line whole.
  std::lock_guard lock(logMu);
  if (!logOpen) return;
  std::FILE* out = logFile ? logFile : stderr;
  std::fputs(stamp, out);
  std::fputs(text.c_str(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

} // namespace rivanto
