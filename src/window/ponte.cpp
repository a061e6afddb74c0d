#include "window/ponte.h"

#include "base/json.h"

namespace rivanto {

std::optional<PedidoDaPonte> lerPedidoDaPonte(const std::string& json) {
  Json mensagem = Json::parse(json, nullptr, false);
  if (!mensagem.is_object()) return std::nullopt;
  PedidoDaPonte pedido;
  if (!readMember(mensagem, "id", pedido.id) || !readMember(mensagem, "acao", pedido.acao))
    return std::nullopt;
  return pedido;
}

std::string respostaDaPonte(double id, const EstadoDaJanela& estado) {
  Json resposta = {{"id", id},
                   {"estado", {{"cantos", estado.cantos}, {"maximizada", estado.maximizada}}}};
  return resposta.dump();
}

bool origemDaInterface(const std::string& origem, const std::string& endereco) {
  // The origin is everything up to the first slash after "scheme://"; the slash is part of the
  // match, so "http://127.0.0.1:80" never admits "http://127.0.0.1:8080".
  auto inicio = endereco.find("://");
  if (inicio == std::string::npos) return false;
  auto barra = endereco.find('/', inicio + 3);
  std::string raiz = barra == std::string::npos ? endereco + "/" : endereco.substr(0, barra + 1);
  return origem.compare(0, raiz.size(), raiz) == 0;
}

} // namespace rivanto
