/*
 * Covers the page-to-window bridge: reading a request's id and action, answering with the window
 * state as JSON, accepting messages only from the interface's own origin, and the one-slot channel
 * for a new window size.
 */
#include "window/ponte.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "window/novo_tamanho.h"

namespace rivanto {
namespace {

TEST(PedidoDaPonte, ReadsTheIdAndActionAndRejectsAnythingElse) {
  auto pedido = lerPedidoDaPonte(R"({"id":7,"acao":"maximizar"})");
  ASSERT_TRUE(pedido);
  EXPECT_EQ(pedido->id, 7);
  EXPECT_EQ(pedido->acao, "maximizar");

  // Rejected: empty or non-JSON text, a value that is not an object, a missing id or action, a
  // string id and a numeric action.
  for (const char* invalido :
       {"", "nada", "[]", R"("fechar")", R"({"acao":"fechar"})", R"({"id":1})",
        R"({"id":"1","acao":"fechar"})", R"({"id":1,"acao":2})"})
    EXPECT_FALSE(lerPedidoDaPonte(invalido)) << invalido;
}

TEST(PedidoDaPonte, TheAnswerCarriesTheIdAndTheWindowState) {
  Json resposta = Json::parse(respostaDaPonte(3, {"regiao", true}));
  EXPECT_EQ(resposta, Json::parse(R"({"id":3,"estado":{"cantos":"regiao","maximizada":true}})"));
}

TEST(PedidoDaPonte, OnlyTheInterfaceItselfMayDriveTheWindow) {
  // The origin must match the address's scheme, host and port; the path and query do not matter.
  const std::string endereco = "http://127.0.0.1:8080/?t=0123456789abcdef0123456789abcdef";
  struct Caso {
    const char* origem;
    bool aceita;
  } casos[] = {
      {"http://127.0.0.1:8080/?t=0123456789abcdef0123456789abcdef", true},
      {"http://127.0.0.1:8080/", true},
      {"http://127.0.0.1:8080/outra/pagina", true},
      {"http://127.0.0.1:80801/", false}, // a port that merely starts the same
      {"http://127.0.0.1:8081/", false},
      {"https://127.0.0.1:8080/", false},
      {"http://127.0.0.1.example.com:8080/", false},
      {"http://exemplo.com/", false},
      {"", false},
  };
  for (const Caso& caso : casos)
    EXPECT_EQ(origemDaInterface(caso.origem, endereco), caso.aceita) << caso.origem;
}

// The channel holds at most one size: an offer made while one waits returns false and is lost, and
// tomar empties the slot.
TEST(NovoTamanho, HoldsOneSizeAndDropsOffersWhileItWaits) {
  CanalDeTamanho canal;
  EXPECT_FALSE(canal.tomar());
  EXPECT_TRUE(canal.oferecer({1440, 900}));
  EXPECT_FALSE(canal.oferecer({1100, 720}));
  EXPECT_EQ(canal.tomar(), (Tamanho{1440, 900}));
  EXPECT_FALSE(canal.tomar());
  EXPECT_TRUE(canal.oferecer({1100, 720}));
  EXPECT_EQ(canal.tomar(), (Tamanho{1100, 720}));
}

} // namespace
} // namespace rivanto
