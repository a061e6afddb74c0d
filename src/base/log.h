// The program's one log, "zuvel.log": appended to, never rotated, one dated line per call.
#pragma once

#include <string>

namespace rivanto {

// Opens (creating owner-only) the log file; when it cannot be opened, lines go to stderr.
void openLog(const std::string& path);
// Sends the lines to standard error instead of a file (a service under a supervisor).
void logToStderr();
// Formats like printf and appends one line "YYYY/MM/DD HH:MM:SS text\n". Before openLog,
// nothing is written. Safe from every thread.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes and closes; later lines are dropped again.
void closeLog();

} // namespace rivanto
