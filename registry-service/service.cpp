/*
 * Answers the registry's HTTP requests without any transport of its own. The constructor builds
 * one route per endpoint, each wrapped in a method check, plus a 404 fallback. atender picks the
 * route by path, enforces its body limit, runs the handler and turns any exception into a logged
 * 500. registrar gets the PC's address from Storage and then adds the PC to every configured
 * relay. versao, avisos and chamados read or write Storage, planos repeats the configured OAuth
 * ids, and the Storage is held by reference, so it must outlive the Servico.
 */
#include "service.h"

#include "base/crypto.h"
#include "base/log.h"
#include "peers.h"
#include "replies.h"

namespace rivanto::registro {

namespace {

// The detail goes only to the log; the caller gets a fixed message.
HttpResponse internalError(const char* what, const Erro& erro) {
  logf("%s: %s", what, erro.mensagem.c_str());
  return errorReply(500, "erro interno do registro; tente de novo mais tarde");
}

} // namespace

Json respostaDaVersao(const Publicacao& p) {
  return Json{{"versao", p.versao},
              {"url", p.url},
              {"sha256", p.sha256},
              {"tamanho", p.tamanho},
              {"notas", p.notas}};
}

Servico::Servico(Config config, Storage& storage) : config_(std::move(config)), storage_(storage) {
  auto add = [this](const char* path, const char* method, std::size_t limit,
                    HttpResponse (Servico::*handler)(const HttpRequest&) const) {
    // Any other method gets a 405 whose Allow header names the single accepted one.
    HttpHandler answer = [this, method, handler](const HttpRequest& request) {
      if (request.method == method) return (this->*handler)(request);
      HttpResponse refused = errorReply(405, "método não permitido");
      refused.headers.emplace_back("Allow", method);
      return refused;
    };
    router_.route(path, HttpRoute{std::move(answer), {}, limit});
  };
  add("/v1/registrar", "POST", limiteComum, &Servico::registrar);
  add("/v1/versao", "GET", limiteComum, &Servico::versao);
  add("/v1/avisos", "GET", limiteComum, &Servico::avisos);
  add("/v1/chamados", "POST", limiteDoChamado, &Servico::chamados);
  add("/v1/planos", "GET", limiteComum, &Servico::planos);
  router_.fallback(HttpRoute{
      [](const HttpRequest&) { return errorReply(404, "endereço desconhecido no registro"); },
      {},
      limiteComum});
}

HttpResponse Servico::atender(const HttpRequest& request) const {
  const HttpRoute& route = router_.match(request.path());
  // The limit is checked before the handler runs, so an oversized body answers 413 even when the
  // method is wrong.
  if (request.body.size() > route.bodyLimit) return bodyTooLarge(route.bodyLimit);
  try {
    // An exception becomes a 500, logged under the request's path.
    return route.handler(request);
  } catch (const std::exception& e) {
    return internalError(request.path().c_str(), Erro{e.what()});
  }
}

HttpResponse Servico::registrar(const HttpRequest& request) const {
  std::string key;
  if (!readMember(decodeLenient(request.body), "publicKey", key) || key.empty())
    return errorReply(400, "falta a chave pública do PC (\"publicKey\")");
  auto raw = base64Decode(key);
  // The key is checked before storage is touched, so a malformed key never spends an address.
  if (!raw || raw->size() != 32)
    return errorReply(400, "chave pública inválida: deve ser base64 de 32 bytes");

  auto assigned = storage_.enderecoDoPC(key, config_.rede);
  if (!assigned) return internalError("registrar", assigned.error());
  // An empty optional means the network has no free address left.
  if (!*assigned)
    return errorReply(503, "não há mais endereços livres para novos PCs; avise o suporte");
  std::string address = ipv4Text(**assigned);

  // The PC and its address stay stored when a relay fails: a retry gives the same address and
  // repeats the relays that already have it, which changes nothing there.
  Json servers = Json::array();
  // Relays are authorised in configuration order. The first refusal ends the request with a 502
  // carrying that relay's message, and later relays are not tried.
  for (const Relay& relay : config_.servidores) {
    if (auto added = autorizarPar(relay, key, address); !added) {
      logf("registrar: %s", added.error().mensagem.c_str());
      return errorReply(502, added.error().mensagem);
    }
    // Each entry gives the PC its /32 and the key and endpoint it needs to reach that relay.
    servers.push_back(Json{{"id", relay.id},
                           {"address", address + "/32"},
                           {"publicKey", relay.publicKey},
                           {"endpoint", relay.endpoint}});
  }
  return jsonReply(200, Json{{"servidores", std::move(servers)}});
}

HttpResponse Servico::versao(const HttpRequest&) const {
  auto published = storage_.versaoPublicada();
  if (!published) return internalError("versao", published.error());
  if (!*published) return errorReply(404, "nenhuma versão publicada");
  return jsonReply(200, respostaDaVersao(**published));
}

HttpResponse Servico::avisos(const HttpRequest&) const {
  auto stored = storage_.avisos();
  if (!stored) return internalError("avisos", stored.error());
  // Newest first, as many as the desktop reads whole; older ones beyond that are left out.
  std::string list;
  // 64 bytes are kept for the surrounding {"avisos":[ and ]} plus the final newline.
  std::size_t room = limiteDaLeitura - 64;
  for (const std::string& text : *stored) {
    Json aviso = decodeLenient(text);
    // Stored records that do not decode as JSON objects are skipped.
    if (!aviso.is_object()) continue;
    std::string item = encodeJson(aviso);
    // The + 1 counts the comma. The first notice that does not fit ends the list, so newer notices
    // always take the room.
    if (list.size() + item.size() + 1 > room) break;
    if (!list.empty()) list += ",";
    list += item;
  }
  return HttpResponse{200, "application/json", "{\"avisos\":[" + list + "]}\n", {}};
}

HttpResponse Servico::chamados(const HttpRequest& request) const {
  // The body is only checked to be an object; what gets stored is the body exactly as received.
  if (!decodeLenient(request.body).is_object())
    return errorReply(400, "o chamado deve ser um objeto JSON");
  auto numero = storage_.guardarChamado(request.body);
  if (!numero) return internalError("chamados", numero.error());
  logf("chamado #%lld recebido", static_cast<long long>(*numero));
  return jsonReply(200, Json{{"numero", *numero}});
}

// Answers from the configuration alone; storage is not touched.
HttpResponse Servico::planos(const HttpRequest&) const {
  return jsonReply(200, Json{{"oauth", mapToJson(config_.oauth)}});
}

} // namespace rivanto::registro
