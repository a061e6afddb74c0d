// The file moves of swapping the running executable, which differ by system: Linux can replace
// the name of a running program in one step, Windows can only move a running program aside.
#pragma once

#include <string>

#include "base/erro.h"

namespace rivanto {

// Keeps the running executable under `aside` (whatever was there before is replaced).
Result<> porDeLado(const std::string& exe, const std::string& aside);
// Gives `novo` the executable's name.
Result<> porNoLugar(const std::string& novo, const std::string& exe);
// Gives the set-aside file the executable's name again, whatever stands there now.
Result<> voltarOAntigo(const std::string& aside, const std::string& exe);

} // namespace rivanto
