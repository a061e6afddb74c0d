// The self-update state: one for the whole process, under its own lock.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "base/json.h"

namespace rivanto {

struct Atualizacao {
  std::string Estado; // "", "procurando", "baixando", "pronta", "instalando", "erro"
  bool Inicio = false;
  std::string Versao;
  std::string Notas;
  int Pct = 0;
  std::string Erro;
};

inline Json toJson(const Atualizacao& a) {
  Json j = {{"estado", a.Estado}};
  if (a.Inicio) j["inicio"] = true;
  if (!a.Versao.empty()) j["versao"] = a.Versao;
  if (!a.Notas.empty()) j["notas"] = a.Notas;
  if (a.Pct != 0) j["pct"] = a.Pct;
  if (!a.Erro.empty()) j["erro"] = a.Erro;
  return j;
}

void setAtualizacao(const Atualizacao& state);
// Applies one change under the state's lock, so readers never see half of it.
void setAtualizacao(const std::function<void(Atualizacao&)>& change);
Atualizacao estadoAtualizacao();

} // namespace rivanto
