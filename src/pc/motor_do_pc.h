// Game detection's hooks, carried out by the boost engine and the system's memory and priority
// calls.
#pragma once

#include <memory>

#include "pc/boost_motor.h"
#include "pc/motor_jogo.h"

namespace rivanto {

class MotorDoPC : public MotorDeJogo {
public:
  explicit MotorDoPC(std::shared_ptr<BoostMotor> boost) : boost_(std::move(boost)) {}
  bool ativo(const std::string& boostID) override;
  Result<int> limparMemoria() override;
  Result<> prioridadeAlta(std::uint32_t pid, bool alta) override;

private:
  std::shared_ptr<BoostMotor> boost_;
};

} // namespace rivanto
