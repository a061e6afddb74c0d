/*
 * Keeps the process's single update state behind one mutex; replacing it, changing it in place and
 * reading it each take the lock, so readers get whole copies.
 */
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

void setAtualizacao(const std::function<void(Atualizacao&)>& change) {
  std::lock_guard lock(atualizacaoMu);
  change(atual);
}

Atualizacao estadoAtualizacao() {
  std::lock_guard lock(atualizacaoMu);
  return atual;
}

} // namespace rivanto
