// The boost engine: turns the catalogue's tweaks on and off through the system, records what was
// there before it changed anything (kept in "boost.json" in the data folder, so an undo works
// after a restart of the program or of Windows), and builds the boost page's summary.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/erro.h"
#include "base/json.h"
#include "pc/boost.h"
#include "pc/sistema.h"
#include "sysmon/sysinfo.h"

namespace rivanto {

// The previous state of one registry value.
struct Antes {
  std::string Raiz, Caminho, Nome;
  bool Existia = false;
  Valor Anterior; // what was read: a number, a text, or nothing for a value of another kind
  bool EhTexto = false;
};

// The undo record of one applied boost; an in-app boost's is empty.
struct Aplicado {
  std::vector<Antes> AntesDe; // in the order the values were first written
  std::string Plano;          // the power scheme active before the first switch; never replaced
  std::string Usado;          // the scheme the boost made active
};

Json toJson(const Antes& a);
bool readJson(const Json& j, Antes& a);
Json toJson(const Aplicado& r);
bool readJson(const Json& j, Aplicado& r);

// Two values are equal when both are texts with the same bytes or both numbers of one value.
bool iguais(const Valor& a, const Valor& b);

class BoostMotor {
public:
  // Reads "boost.json" from `pasta`; a missing or unreadable file gives no records.
  BoostMotor(std::unique_ptr<Sistema> sis, const std::string& pasta);

  Result<> Ligar(const std::string& id, bool ligar);
  // Turns on every boost of level n and below; answers the error texts in catalogue order.
  std::vector<std::string> Nivel(int n);
  // Undoes every boost that has a record.
  std::vector<std::string> Desfazer();
  bool Ativo(const std::string& id);
  // The boost page's summary: items, levels, percentage, recommendation and restart flag.
  Json Situacao(const SysInfo& info);

private:
  bool ligado(const Boost& b);
  Result<> ligar(const Boost& b);
  Result<> desligar(const Boost& b);
  std::vector<ValorReg> valores(const Boost& b);
  void gravar();
  bool precisaReiniciar() const;

  std::mutex mu_;
  std::unique_ptr<Sistema> sis_;
  std::string arq_;
  std::map<std::string, Aplicado> ativos_;
};

} // namespace rivanto
