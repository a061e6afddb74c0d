#include "update/atualizacao.h"

namespace rivanto {

namespace {
std::mutex atualizacaoMu;
Atualizacao atual;
} // namespace

void setAtualizacao(const Atualizacao& state) {
  std::lock_guard lock(atualizacaoMu);
  atual = state;
}

Atualizacao estadoAtualizacao() {
  std::lock_guard lock(atualizacaoMu);
  return atual;
}

} // namespace rivanto
