// Power plans through powercfg, as Windows names them: the active scheme, a performance scheme
// to switch to (made from Windows' own when the PC lists none), and switching. Written over the
// tool runner so the same steps run against any powercfg.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/erro.h"
#include "pc/sistema.h"

namespace rivanto {

// Windows' built-in Ultimate Performance and High Performance schemes.
inline constexpr const char* planoDesempenhoMaximo = "e9a42b02-d5df-448d-aa00-03f14749eb61";
inline constexpr const char* planoAltoDesempenho = "8c5e7fda-e8bf-4a96-9a85-cf4dec8fe7b0";

// The first scheme GUID in the text, in lower case.
std::optional<std::string> primeiroGuid(std::string_view texto);

Result<std::string> planoAtivo(const Rodar& rodar);
Result<std::string> planoDesempenho(const Rodar& rodar);
Result<> usarPlano(const Rodar& rodar, const std::string& guid);

} // namespace rivanto
