// The restore point over a runner whose PowerShell answers are prepared: the command it sends
// and how each answer reads to the user.
#include "pc/ponto_restauracao.h"

#include <gtest/gtest.h>

#include "support/fake_rodar.h"

namespace rivanto {
namespace {

using testing::FakeRodar;
using testing::saiu;

// PowerShell is named by its path below the system folder, not by a bare name. The trailing `'ok'`
// is the success marker the answer is checked for.
const std::string comando =
    "WindowsPowerShell\\v1.0\\powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass "
    "-Command Checkpoint-Computer -Description 'Rivanto Boost FPS' -RestorePointType "
    "MODIFY_SETTINGS -ErrorAction Stop; 'ok'";

// Reported whenever the output mentions the 1440-minute limit, whatever the exit status.
const std::string umPorDia =
    "o Windows só deixa criar um ponto de restauração por dia, e já existe um recente";
// Reported for each of the disabled-protection and service-start texts below, in either language.
const std::string desligada = "a Proteção do Sistema está desligada no Windows (Painel de "
                              "Controle > Sistema > Proteção do sistema)";

// The one-per-day message wins even over "ok" and exit 0. A non-zero exit fails even when "ok" was
// printed, and the message quotes the first non-blank line, trimmed. Exit 0 with no "ok" fails as
// "sem resposta".
TEST(PontoRestauracao, ReadsPowerShellsAnswer) {
  struct Caso {
    const char* nome;
    Execucao resposta;
    std::string erro; // empty: success
  };
  const std::vector<Caso> casos{
      {"created", saiu("ok\r\n"), ""},
      {"a recent point, though PowerShell printed ok",
       saiu("WARNING: A new system restore point cannot be created because one has already been "
            "created within the past 1440 minutes.\r\nok\r\n"),
       umPorDia},
      {"a recent point, failing", saiu("... 1440 minutos ...", 1), umPorDia},
      {"protection off, in Portuguese", saiu("O serviço está DESABILITADO.\r\n", 1), desligada},
      {"protection off, in English", saiu("System Restore is disabled\r\n", 1), desligada},
      {"the service", saiu("Checkpoint-Computer : The Service cannot be started\r\n", 1),
       desligada},
      {"ok printed but PowerShell failed",
       saiu("\r\n   Checkpoint-Computer : Acesso negado.  \r\nok\r\n", 1),
       "o Windows não criou o ponto de restauração: Checkpoint-Computer : Acesso negado."},
      {"success without ok", saiu(" \r\n\t\r\n"),
       "o Windows não criou o ponto de restauração: sem resposta"},
  };
  for (const Caso& caso : casos) {
    FakeRodar fake;
    fake.respostas[comando] = caso.resposta;
    Result<> ponto = pedirPontoRestauracao(fake.rodar());
    if (caso.erro.empty()) {
      // gtest builds the streamed message only when the expectation fails, so error() is read only
      // from a failed Result.
      EXPECT_TRUE(ponto) << caso.nome << ": " << ponto.error().mensagem;
    } else {
      ASSERT_FALSE(ponto) << caso.nome;
      EXPECT_EQ(ponto.error().mensagem, caso.erro) << caso.nome;
    }
    EXPECT_EQ(fake.recebidas, std::vector<std::string>{comando}) << caso.nome;
  }
}

// With nothing prepared, the fake acts as a missing program. Its empty output reads as "sem
// resposta", just as a blank answer does.
TEST(PontoRestauracao, APowerShellThatCannotStartIsAFailure) {
  FakeRodar fake; // no answer prepared: the program is missing
  Result<> ponto = pedirPontoRestauracao(fake.rodar());
  ASSERT_FALSE(ponto);
  EXPECT_EQ(ponto.error().mensagem, "o Windows não criou o ponto de restauração: sem resposta");
}

// primeiraLinha skips lines of only spaces, tabs and CR, trims the first line left, and falls back
// to "sem resposta" when there is none.
TEST(PrimeiraLinha, FirstNonBlankLineTrimmed) {
  EXPECT_EQ(primeiraLinha(""), "sem resposta");
  EXPECT_EQ(primeiraLinha(" \r\n\t\n\r\n"), "sem resposta");
  EXPECT_EQ(primeiraLinha("\r\n  primeira \r\nsegunda\n"), "primeira");
  EXPECT_EQ(primeiraLinha("única"), "única");
}

} // namespace
} // namespace rivanto
