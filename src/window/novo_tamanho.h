// The channel through which the configuration page resizes the open window: room for one size;
// an offer while one is waiting is dropped, and nobody waits to offer.
#pragma once

#include <mutex>
#include <optional>

#include "window/geometria.h"

namespace rivanto {

class CanalDeTamanho {
public:
  // False when a size is already waiting (this one is dropped).
  bool oferecer(Tamanho tamanho);
  std::optional<Tamanho> tomar();

private:
  std::mutex mu_;
  std::optional<Tamanho> pendente_;
};

// The program's one channel, read by the open window.
CanalDeTamanho& novoTamanho();

} // namespace rivanto
