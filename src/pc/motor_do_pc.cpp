/*
 * Carries out game detection's hooks: boost state through the held boost engine, memory and
 * priority through the system calls.
 */
#include "pc/motor_do_pc.h"

#include "pc/memoria.h"

namespace rivanto {

bool MotorDoPC::ativo(const std::string& boostID) {
  return boost_->Ativo(boostID);
}

Result<int> MotorDoPC::limparMemoria() {
  // Qualified, because the unqualified name would find this member and call itself.
  return rivanto::limparMemoria();
}

Result<> MotorDoPC::prioridadeAlta(std::uint32_t pid, bool alta) {
  return rivanto::prioridadeAlta(pid, alta);
}

} // namespace rivanto
