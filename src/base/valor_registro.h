// A registry value as the program reads and writes it: a 32-bit number (REG_DWORD), a text
// (REG_SZ; REG_EXPAND_SZ is read as its unexpanded text) or nothing (a value of any other kind).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace rivanto {

using Valor = std::variant<std::monostate, std::uint32_t, std::string>;

// One read: `existe` is false when the key or the value is missing; a value of another kind
// exists with no content.
struct Leitura {
  Valor valor;
  bool existe = false;
};

} // namespace rivanto
