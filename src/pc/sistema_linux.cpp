// Linux has neither a registry nor power plans: every such call answers so, in the user's words,
// and the boost page shows it next to the tweak.
#include "pc/sistema.h"

namespace rivanto {
namespace {

const char* const soNoWindows = "este ajuste só existe no Windows";

class SistemaLinux : public Sistema {
public:
  Result<> apagarReg(const std::string&, const std::string&, const std::string&) override {
    return falha(soNoWindows);
  }
  Result<> gravarReg(const std::string&, const std::string&, const std::string&,
                     const Valor&) override {
    return falha(soNoWindows);
  }
  Result<Leitura> lerReg(const std::string&, const std::string&, const std::string&) override {
    return falha(soNoWindows);
  }
  Result<std::string> planoAtivo() override { return falha(soNoWindows); }
  Result<std::string> planoDesempenho() override { return falha(soNoWindows); }
  Result<std::vector<std::string>> subchaves(const std::string&, const std::string&) override {
    return falha(soNoWindows);
  }
  Result<> usarPlano(const std::string&) override { return falha(soNoWindows); }
};

} // namespace

std::unique_ptr<Sistema> novoSistema(Rodar) {
  return std::make_unique<SistemaLinux>();
}

Result<> criarPontoRestauracao(const Rodar&) {
  return falha("o ponto de restauração só existe no Windows");
}

} // namespace rivanto
