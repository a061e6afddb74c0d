// Shows a folder to the user in the system's file manager.
#pragma once

#include <string>

#include "base/erro.h"

namespace rivanto {

Result<> abrirPasta(const std::string& pasta);

} // namespace rivanto
