// The command line: "servir", "certificado", "publicar" and "avisar", each with "--name value"
// options.
#pragma once

#include <string>
#include <vector>

namespace rivanto::registro {

// Runs the command in args (without the program's name); the exit status: 0 done, 1 failed,
// 2 the command line was wrong.
int executar(const std::vector<std::string>& args);

} // namespace rivanto::registro
