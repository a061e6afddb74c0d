// The boost catalogue: the fixed, built-in list of tweaks the boost engine turns on and off, in
// three cumulative levels, and the level recommended for a PC from its hardware.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/valor_registro.h"
#include "sysmon/sysinfo.h"

namespace rivanto {

// One registry value a boost sets: a 32-bit number, or a text when `EhTexto`.
struct ValorReg {
  std::string Raiz; // "HKLM" or "HKCU"
  std::string Caminho;
  std::string Nome;
  std::uint32_t Num = 0;
  std::string Texto;
  bool EhTexto = false;

  Valor alvo() const { return EhTexto ? Valor(Texto) : Valor(Num); }
};

struct Boost {
  std::string ID;
  std::string Nome;
  std::string Desc;
  std::string Grupo;
  int Nivel = 1;
  bool Reiniciar = false;
  std::vector<ValorReg> Regs;
  bool PorRede = false; // the values are set under every network interface's key
  bool Energia = false; // the power-plan switch
  bool NoApp = false;   // carried out by the program itself while a game runs
};

// The catalogue, in the order boosts are applied, undone and counted.
const std::vector<Boost>& boosts();
// The first entry with that ID, or none.
const Boost* findBoost(const std::string& id);
// 1 to 3, from the graphics card's name and the total RAM.
int nivelRecomendado(const SysInfo& info);

} // namespace rivanto
