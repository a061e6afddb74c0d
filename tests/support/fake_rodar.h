// A tool runner for tests: a prepared answer per command line ("program arg arg..."), every
// command line it was handed kept in order. A command line with no answer fails as a missing
// program would.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pc/sistema.h"

namespace rivanto::testing {

inline Execucao saiu(std::string saida, int codigo = 0) {
  Execucao e;
  e.saida = std::move(saida);
  e.codigo = codigo;
  if (codigo != 0) e.erro = Erro{"exit status " + std::to_string(codigo)};
  return e;
}

struct FakeRodar {
  std::map<std::string, Execucao> respostas;
  std::vector<std::string> recebidas;

  Rodar rodar() {
    return [this](const std::string& programa, const std::vector<std::string>& args) {
      std::string linha = programa;
      for (const std::string& arg : args)
        linha += " " + arg;
      recebidas.push_back(linha);
      auto found = respostas.find(linha);
      if (found != respostas.end()) return found->second;
      Execucao missing;
      missing.erro = Erro{programa + ": programa não encontrado"};
      return missing;
    };
  }
};

} // namespace rivanto::testing
