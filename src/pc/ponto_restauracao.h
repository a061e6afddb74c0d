// A system restore point through PowerShell, and what its answer means: Windows allows one a day,
// and refuses when System Protection is off.
#pragma once

#include "base/erro.h"
#include "pc/sistema.h"

namespace rivanto {

// Asks PowerShell for the restore point and reads its answer.
Result<> pedirPontoRestauracao(const Rodar& rodar);

} // namespace rivanto
