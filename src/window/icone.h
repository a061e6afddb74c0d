// The program's icon: a 256 × 256 PNG with transparency, generated at build time.
#pragma once

#include <string_view>

namespace rivanto {

std::string_view iconePng();

} // namespace rivanto
