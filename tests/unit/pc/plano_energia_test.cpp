// Power plans over a runner whose powercfg answers are prepared: which scheme each PC ends up
// with and which powercfg commands it took to get there.
#include "pc/plano_energia.h"

#include <gtest/gtest.h>

#include "support/fake_rodar.h"

namespace rivanto {
namespace {

using testing::FakeRodar;
using testing::saiu;

// The exact command line that FakeRodar keys answers on and records. Any change in spacing or flag
// spelling in the code under test leaves the command without an answer, and the fake then behaves
// as if the program were missing.
const std::string lista = "powercfg /list";
// Duplicates the scheme these cases call Ultimate Performance. planoDesempenho sends it only when
// the listing offers nothing it can reuse.
const std::string copiaMaximo = "powercfg -duplicatescheme e9a42b02-d5df-448d-aa00-03f14749eb61";
// Duplicates the High Performance scheme that linhaAlto lists. It is sent last, only after the
// listing and the first copy have both failed to give a GUID.
const std::string copiaAlto = "powercfg -duplicatescheme 8c5e7fda-e8bf-4a96-9a85-cf4dec8fe7b0";

// Lists only the balanced scheme (active, marked `*`) and power saver. On its own it gives
// planoDesempenho nothing to reuse, so any case built on it goes on to the copy commands.
const std::string listaComum =
    "Esquemas de Energia Existentes (* Ativo)\r\n"
    "-----------------------------------\r\n"
    "GUID do Esquema de Energia: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Equilibrado) *\r\n"
    "GUID do Esquema de Energia: A1841308-3541-4FAB-BC81-F71556F20B4A  (Economia de energia)\r\n";
// The listed High Performance scheme carries the same GUID that copiaAlto duplicates. That is how
// the cases tell a scheme reused from the list apart from one freshly copied.
const std::string linhaAlto =
    "GUID do Esquema de Energia: 8C5E7FDA-E8BF-4A96-9A85-CF4DEC8FE7B0  (Alto desempenho)\r\n";

// A scheme or a failure, as one text to compare.
std::string mostrar(const Result<std::string>& plano) {
  // Folding both sides of the Result into one string lets EXPECT_EQ compare a success against a
  // failure and print both texts. The "falha: " prefix keeps an error message from reading as a
  // GUID.
  return plano ? *plano : "falha: " + plano.error().mensagem;
}

// planoAtivo takes the first complete GUID in the output and lower-cases it, even when powercfg
// exits non-zero. The exit status becomes the error only when no GUID is found, and a cut-off GUID
// does not count.
TEST(PlanoAtivo, TakesTheFirstGuidInLowerCaseOrExplainsWhyNot) {
  struct Caso {
    const char* nome;
    Execucao resposta;
    Result<std::string> esperado;
  };
  // Case "ok" holds two GUIDs and yields the first. "guid despite failure" exits 1 yet succeeds.
  // "failure without guid" reports exit status 5. "success without guid" exits 0 with only a
  // partial GUID and gets the read error.
  const std::vector<Caso> casos{
      {"ok",
       saiu("GUID do Esquema de Energia: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Equilibrado)\r\n"
            "GUID: 11111111-2222-3333-4444-555555555555\r\n"),
       "381b4222-f694-41f0-9685-ff5bb260df2e"},
      {"guid despite failure", saiu("8C5E7FDA-E8BF-4A96-9A85-CF4DEC8FE7B0\n", 1),
       "8c5e7fda-e8bf-4a96-9a85-cf4dec8fe7b0"},
      {"failure without guid", saiu("Acesso negado.\r\n", 5), falha("exit status 5")},
      {"success without guid", saiu("nada aqui 381B4222-F694\r\n"),
       falha("não consegui ler o plano de energia")},
  };
  for (const Caso& caso : casos) {
    FakeRodar fake;
    fake.respostas["powercfg /getactivescheme"] = caso.resposta;
    Result<std::string> plano = planoAtivo(fake.rodar());
    EXPECT_EQ(mostrar(plano), mostrar(caso.esperado)) << caso.nome;
    // Whatever the answer, a case must send exactly one powercfg command and nothing else.
    EXPECT_EQ(fake.recebidas, std::vector<std::string>{"powercfg /getactivescheme"}) << caso.nome;
  }
}

// Order under test: the listing comes first. A listed copy named Desempenho Máximo or Ultimate
// Performance, or the built-in GUID itself, is reused. Otherwise Ultimate is copied, then a listed
// High Performance is used, then High Performance is copied, and only then does the call fail.
TEST(PlanoDesempenho, ReusesCopiesThenCopiesUltimateThenFallsBackToHighPerformance) {
  struct Caso {
    const char* nome;
    std::map<std::string, Execucao> respostas;
    Result<std::string> esperado;
    std::vector<std::string> comandos;
  };
  // In the first case a Máximo copy wins over the High Performance line listed after it. A copy's
  // GUID counts only with exit status 0: the failing copies below print GUIDs that are ignored.
  // The comandos column pins how far the chain got.
  const std::vector<Caso> casos{
      {"an earlier copy, named in Portuguese",
       {{lista, saiu(listaComum +
                     "GUID do Esquema de Energia: 0D1B6E4C-AAAA-4BBB-8CCC-"
                     "0123456789AB  (Desempenho Máximo)\r\n" +
                     linhaAlto)}},
       "0d1b6e4c-aaaa-4bbb-8ccc-0123456789ab",
       {lista}},
      {"an earlier copy, named in English",
       {{lista, saiu(listaComum + "Power Scheme GUID: 0D1B6E4C-AAAA-4BBB-8CCC-0123456789AB  "
                                  "(Ultimate Performance)\r\n")}},
       "0d1b6e4c-aaaa-4bbb-8ccc-0123456789ab",
       {lista}},
      {"the built-in scheme listed by its GUID",
       {{lista, saiu(listaComum + "GUID: E9A42B02-D5DF-448D-AA00-03F14749EB61  (Máximo)\r\n")}},
       "e9a42b02-d5df-448d-aa00-03f14749eb61",
       {lista}},
      {"a line naming the scheme without a GUID is passed over",
       {{lista, saiu("Ultimate Performance schemes:\r\n" + listaComum)},
        {copiaMaximo, saiu("GUID do Esquema de Energia: 77777777-8888-4999-AAAA-BBBBBBBBBBBB  "
                           "(Desempenho Máximo)\r\n")}},
       "77777777-8888-4999-aaaa-bbbbbbbbbbbb",
       {lista, copiaMaximo}},
      {"a fresh copy of Ultimate Performance, even when the listing failed",
       {{lista, saiu("", 1)},
        {copiaMaximo, saiu("GUID do Esquema de Energia: 77777777-8888-4999-AAAA-BBBBBBBBBBBB  "
                           "(Desempenho Máximo)\r\n")}},
       "77777777-8888-4999-aaaa-bbbbbbbbbbbb",
       {lista, copiaMaximo}},
      {"High Performance listed when the copy fails, without copying it",
       {{lista, saiu(listaComum + linhaAlto)},
        {copiaMaximo, saiu("Não é possível duplicar 77777777-8888-4999-AAAA-BBBBBBBBBBBB", 1)}},
       "8c5e7fda-e8bf-4a96-9a85-cf4dec8fe7b0",
       {lista, copiaMaximo}},
      {"a copy that succeeds without naming its GUID counts as failed",
       {{lista, saiu(listaComum + linhaAlto)}, {copiaMaximo, saiu("pronto\r\n")}},
       "8c5e7fda-e8bf-4a96-9a85-cf4dec8fe7b0",
       {lista, copiaMaximo}},
      {"a copy of High Performance when nothing else is there",
       {{lista, saiu(listaComum)},
        {copiaMaximo, saiu("parâmetro inválido", 1)},
        {copiaAlto, saiu("GUID do Esquema de Energia: 12345678-ABCD-4EF0-9ABC-DEF012345678  "
                         "(Alto desempenho)\r\n")}},
       "12345678-abcd-4ef0-9abc-def012345678",
       {lista, copiaMaximo, copiaAlto}},
      {"no performance scheme at all",
       {{lista, saiu(listaComum)},
        {copiaMaximo, saiu("parâmetro inválido", 1)},
        {copiaAlto, saiu("12345678-ABCD-4EF0-9ABC-DEF012345678", 1)}},
       falha("este PC não tem plano de energia de desempenho"),
       {lista, copiaMaximo, copiaAlto}},
  };
  for (const Caso& caso : casos) {
    FakeRodar fake;
    // A fresh fake for each case keeps one case's recorded commands and answers out of the next.
    fake.respostas = caso.respostas;
    Result<std::string> plano = planoDesempenho(fake.rodar());
    EXPECT_EQ(mostrar(plano), mostrar(caso.esperado)) << caso.nome;
    EXPECT_EQ(fake.recebidas, caso.comandos) << caso.nome;
  }
}

// usarPlano sends `/setactive` with the GUID. On failure it reports powercfg's first non-blank
// line, trimmed, behind "plano de energia: ".
TEST(UsarPlano, SwitchesOrReportsPowercfgsOwnWords) {
  const std::string guid = "8c5e7fda-e8bf-4a96-9a85-cf4dec8fe7b0";
  FakeRodar fake;
  fake.respostas["powercfg /setactive " + guid] = saiu("");
  EXPECT_TRUE(usarPlano(fake.rodar(), guid));

  // Reassigning the same key changes the answer for the next call only; the earlier call stays in
  // fake.recebidas.
  fake.respostas["powercfg /setactive " + guid] =
      saiu("\r\n  Não existe um esquema de energia com o GUID especificado.\r\n\r\n", 1);
  Result<> falhou = usarPlano(fake.rodar(), guid);
  ASSERT_FALSE(falhou);
  // The leading CRLF and spaces and the trailing blank lines are gone; only powercfg's sentence is
  // left.
  EXPECT_EQ(falhou.error().mensagem,
            "plano de energia: Não existe um esquema de energia com o GUID especificado.");
  // Both calls go through the same fake, so its record shows the command twice, once per
  // usarPlano.
  EXPECT_EQ(fake.recebidas, (std::vector<std::string>{"powercfg /setactive " + guid,
                                                      "powercfg /setactive " + guid}));
}

} // namespace
} // namespace rivanto
