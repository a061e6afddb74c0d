// What PC tuning asks of the operating system: registry values and power plans (the `Sistema`
// the boost engine works through), and the console tools it starts. On Windows these are real;
// on Linux, where neither registry nor power plans exist, every such call answers that it exists
// only on Windows.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/erro.h"
#include "base/process.h"
#include "base/valor_registro.h"

namespace rivanto {

// Runs a console tool of the system hidden and waits for it; `programa` is a name the runner
// resolves (on Windows in the system folder, never through PATH), such as "powercfg".
using Rodar =
    std::function<Execucao(const std::string& programa, const std::vector<std::string>& args)>;
// The real runner: the tool from the system folder (systemTool), started through runHidden and
// ended when it outlives `prazo`.
Rodar rodarDoSistema(std::chrono::milliseconds prazo = defaultToolDeadline);

// The first line of the text that is not blank, trimmed; "sem resposta" when there is none.
std::string primeiraLinha(std::string_view texto);
// PowerShell without profile or prompts, running one command.
Execucao powershell(const Rodar& rodar, const std::string& comando);

class Sistema {
public:
  virtual ~Sistema() = default;
  // A value or key that does not exist counts as deleted.
  virtual Result<> apagarReg(const std::string& raiz, const std::string& caminho,
                             const std::string& nome) = 0;
  // Creates the key when missing; a number becomes a 32-bit number value, a text a string.
  virtual Result<> gravarReg(const std::string& raiz, const std::string& caminho,
                             const std::string& nome, const Valor& valor) = 0;
  virtual Result<Leitura> lerReg(const std::string& raiz, const std::string& caminho,
                                 const std::string& nome) = 0;
  // The active power scheme's GUID, in lower case.
  virtual Result<std::string> planoAtivo() = 0;
  // A high-performance scheme, created when the PC has none.
  virtual Result<std::string> planoDesempenho() = 0;
  virtual Result<std::vector<std::string>> subchaves(const std::string& raiz,
                                                     const std::string& caminho) = 0;
  virtual Result<> usarPlano(const std::string& guid) = 0;
};

// This OS's system, starting its tools through `rodar`.
std::unique_ptr<Sistema> novoSistema(Rodar rodar = rodarDoSistema());

// Windows takes minutes over a restore point on a large or slow disk; past this it is taken as
// stuck.
inline constexpr std::chrono::milliseconds prazoPontoRestauracao = std::chrono::minutes(10);

// Creates a system restore point through PowerShell.
Result<> criarPontoRestauracao(const Rodar& rodar = rodarDoSistema(prazoPontoRestauracao));

} // namespace rivanto
