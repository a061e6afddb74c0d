// Secrets kept on disk (a sign-in token): on Windows sealed with the system's data protection for
// the signed-in user, so a copy of the file is useless elsewhere; on Linux there is no such
// service for a root program, and the owner-only file is all the protection there is.
#pragma once

#include <string>
#include <string_view>

#include "base/erro.h"

namespace rivanto {

// The text to store in place of the secret.
Result<std::string> selarSegredo(std::string_view segredo);
// The secret back from what selarSegredo gave; an error for anything else.
Result<std::string> abrirSegredo(std::string_view selado);

} // namespace rivanto
