/*
 * Platform-neutral helpers of the process runner: the message for a tool stopped at its deadline,
 * and the quoting that joins an argument list into one Windows command line.
 */
#include "base/process.h"

namespace rivanto {

// An argument with no blank or quote passes through bare; any other, the empty one included, is
// wrapped in quotes, so an empty argument becomes "".
static std::string quoteWindowsArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  // Backslashes are held back until the next character shows whether a quote follows them; a\"b
  // becomes "a\\\"b".
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only in front of a quote, which itself needs one more.
    if (c == '"')
      out.append(backslashes * 2 + 1, '\\');
    else
      out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\'); // keep the closing quote a quote
  out.push_back('"');
  return out;
}

std::string toolDeadlineMessage(const std::string& program, std::chrono::milliseconds deadline) {
  auto count = deadline.count();
  // 60000 ms reads "60 s"; 1500 ms stays "1500 ms".
  std::string amount =
      count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
  return program + ": não terminou em " + amount + " e foi encerrado";
}

std::string windowsCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i) line.push_back(' ');
    line += quoteWindowsArgument(argv[i]);
  }
  return line;
}

} // namespace rivanto
