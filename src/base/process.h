// The one process runner. Console tools run with an argument list, never through a shell, with no
// window, and their standard output and standard error captured together in one buffer.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/erro.h"

namespace rivanto {

struct Execucao {
  std::string saida;        // everything written to stdout and stderr, interleaved, as UTF-8 text
  std::optional<Erro> erro; // set when the program could not start or exited non-zero
  int codigo = -1;          // the exit status when it ran
  bool ok() const { return !erro; }
};

// How long an outside tool may run when its caller names no limit. Every tool the program runs
// ends within seconds on a healthy machine (wg-quick or wireguard.exe bringing a tunnel up
// included); a minute leaves a slow machine room while still freeing the caller, and any lock
// it holds, from a tool that hangs.
inline constexpr std::chrono::milliseconds defaultToolDeadline = std::chrono::seconds(60);

// Runs `program` (a path, or a name looked up in PATH's absolute folders, never in the current
// one) hidden and waits for it to end. The
// program and everything it starts run as one tree (Linux: a process group of its own; Windows:
// a job object): when `deadline` passes first, the whole tree is ended and `erro` says so. The
// output is read until the program itself ends; a background child it leaves holding the output
// open does not keep the caller waiting, and is left running.
Execucao runHidden(const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds deadline = defaultToolDeadline);

// The message for a tool ended at its deadline: "PROGRAM: não terminou em N s e foi encerrado".
std::string toolDeadlineMessage(const std::string& program, std::chrono::milliseconds deadline);

// Starts a program without waiting; its standard input and outputs go to the null device.
Result<unsigned long> startDetached(const std::string& program,
                                    const std::vector<std::string>& args);

// A Windows command line whose CommandLineToArgvW reading gives back exactly these arguments.
std::string windowsCommandLine(const std::vector<std::string>& argv);

} // namespace rivanto
