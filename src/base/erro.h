// Failures are values: an Erro carries the Portuguese message the user will read, unchanged.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace rivanto {

struct Erro {
  std::string mensagem;
};

template <class T = void>
using Result = std::expected<T, Erro>;

inline std::unexpected<Erro> falha(std::string mensagem) {
  return std::unexpected(Erro{std::move(mensagem)});
}

} // namespace rivanto
