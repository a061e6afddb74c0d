// What game detection asks of PC tuning while a game runs: whether a boost is on, trimming the
// other programs' memory, and raising a game process's priority. Without one, nothing is done for
// a running game.
#pragma once

#include <cstdint>
#include <string>

#include "base/erro.h"

namespace rivanto {

class MotorDeJogo {
public:
  virtual ~MotorDeJogo() = default;
  virtual bool ativo(const std::string& boostID) = 0;
  // Trims the working sets of the other processes; answers how many were trimmed.
  virtual Result<int> limparMemoria() = 0;
  virtual Result<> prioridadeAlta(std::uint32_t pid, bool alta) = 0;
};

} // namespace rivanto
