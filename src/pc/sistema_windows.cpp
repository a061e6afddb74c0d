// Registry values through the one registry wrapper, power plans and the restore point through
// the system's console tools.
#include "pc/sistema.h"

#include <utility>

#include "base/windows_registry.h"
#include "pc/plano_energia.h"
#include "pc/ponto_restauracao.h"

namespace rivanto {
namespace {

// The Windows `Sistema`. Registry calls turn the text root into a registry root through raizReg
// and pass the rest to the registry wrapper unchanged. Power-plan calls run console tools through
// the runner the object keeps.
class SistemaWindows : public Sistema {
public:
  explicit SistemaWindows(Rodar rodar) : rodar_(std::move(rodar)) {}

  Result<> apagarReg(const std::string& raiz, const std::string& caminho,
                     const std::string& nome) override {
    return apagarRegistro(raizReg(raiz), caminho, nome);
  }
  Result<> gravarReg(const std::string& raiz, const std::string& caminho, const std::string& nome,
                     const Valor& valor) override {
    return gravarRegistro(raizReg(raiz), caminho, nome, valor);
  }
  Result<Leitura> lerReg(const std::string& raiz, const std::string& caminho,
                         const std::string& nome) override {
    return lerRegistro(raizReg(raiz), caminho, nome);
  }
  // Qualified with rivanto:: because, inside the class, the unqualified name would find the member
  // of the same name, which takes no runner and would not compile.
  Result<std::string> planoAtivo() override { return rivanto::planoAtivo(rodar_); }
  Result<std::string> planoDesempenho() override { return rivanto::planoDesempenho(rodar_); }
  Result<std::vector<std::string>> subchaves(const std::string& raiz,
                                             const std::string& caminho) override {
    return subchavesRegistro(raizReg(raiz), caminho);
  }
  Result<> usarPlano(const std::string& guid) override { return rivanto::usarPlano(rodar_, guid); }

private:
  // Owned for the object's whole life and shared by every power-plan call; registry calls never
  // use it.
  Rodar rodar_;
};

} // namespace

std::unique_ptr<Sistema> novoSistema(Rodar rodar) {
  // The runner is moved in, so its deadline (by default defaultToolDeadline) applies to every tool
  // this Sistema starts.
  return std::make_unique<SistemaWindows>(std::move(rodar));
}

Result<> criarPontoRestauracao(const Rodar& rodar) {
  // Uses only the runner it is given; the header's default gives it the ten-minute
  // prazoPontoRestauracao instead of the usual tool deadline.
  return pedirPontoRestauracao(rodar);
}

} // namespace rivanto
