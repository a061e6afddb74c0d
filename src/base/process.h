// The one process runner. Console tools run with an argument list, never through a shell, with no
// window, and their standard output and standard error captured together in one buffer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/erro.h"

namespace rivanto {

struct Execucao {
  std::string saida;        // everything written to stdout and stderr, interleaved
  std::optional<Erro> erro; // set when the program could not start or exited non-zero
  int codigo = -1;          // the exit status when it ran
  bool ok() const { return !erro; }
};

// Runs `program` (a path, or a name looked up on PATH) hidden and waits for it to end.
Execucao runHidden(const std::string& program, const std::vector<std::string>& args);

// Starts a program without waiting; its standard input and outputs go to the null device.
Result<unsigned long> startDetached(const std::string& program,
                                    const std::vector<std::string>& args);

// A Windows command line whose CommandLineToArgvW reading gives back exactly these arguments.
std::string windowsCommandLine(const std::vector<std::string>& argv);

} // namespace rivanto
