// The page's side of the window: the script that defines zuvelJanela, and the messages it
// exchanges with the window (a request {"id", "acao"} and an answer {"id", "estado"}).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rivanto {

// Added to every document before it loads; defines window.zuvelJanela(acao), which returns a
// promise of the window's state {"cantos", "maximizada"}.
std::string_view scriptDaPonte();

struct EstadoDaJanela {
  std::string cantos;
  bool maximizada = false;
};

struct PedidoDaPonte {
  double id = 0;
  std::string acao;
};

// The request in a message from the page; nothing when the message is not one.
std::optional<PedidoDaPonte> lerPedidoDaPonte(const std::string& json);
// The answer to a request, with the window's state after the action.
std::string respostaDaPonte(double id, const EstadoDaJanela& estado);
// Whether a message from the document at `origem` may drive the window: only the interface
// itself (the scheme, host and port of `endereco`), never a page it navigated to.
bool origemDaInterface(const std::string& origem, const std::string& endereco);

} // namespace rivanto
