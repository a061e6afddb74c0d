#include "update/instalar.h"

namespace rivanto {

// Linux keeps no list of installed programs to tell.
void marcarVersaoInstalada(const std::string&) {}

} // namespace rivanto
