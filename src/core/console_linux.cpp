#include "core/console.h"

namespace rivanto {

// A Linux program always has its terminal's outputs.
void usarConsoleDoPai() {}

} // namespace rivanto
