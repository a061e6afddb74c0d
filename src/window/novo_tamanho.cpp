/*
 * A mutex-guarded single slot: oferecer fills it only when it is empty, and tomar empties it and
 * returns what was there.
 */
#include "window/novo_tamanho.h"

#include <utility>

namespace rivanto {

bool CanalDeTamanho::oferecer(Tamanho tamanho) {
  std::lock_guard lock(mu_);
  if (pendente_) return false;
  pendente_ = tamanho;
  return true;
}

std::optional<Tamanho> CanalDeTamanho::tomar() {
  std::lock_guard lock(mu_);
  return std::exchange(pendente_, std::nullopt);
}

CanalDeTamanho& novoTamanho() {
  static CanalDeTamanho canal;
  return canal;
}

} // namespace rivanto
