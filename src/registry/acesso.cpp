/*
 * Works out which relay configurations this PC still lacks and fetches them from the registry.
 * servidoresSemChave compares each stored configuration with the identity's private key.
 * pedirAcesso posts the public key, then writes a WireGuard configuration only for the lacking ids
 * the answer lists. App::registroLoop repeats that until nothing lacks or the stop signal fires,
 * publishing its state under mu for the interface and the diagnostic report.
 */
#include "registry/acesso.h"

#include <algorithm>
#include <mutex>

#include "base/json.h"
#include "base/log.h"
#include "catalog/catalog.h"
#include "core/app.h"
#include "registry/identidade.h"
#include "tunnel/conf.h"

namespace rivanto {

bool readJson(const Json& value, ServidorDoRegistro& out) {
  // Any JSON object is accepted, even one with none of the members; only a non-object is rejected.
  if (!value.is_object()) return false;
  readMember(value, "id", out.ID);
  readMember(value, "address", out.Address);
  readMember(value, "publicKey", out.Chave);
  readMember(value, "endpoint", out.Endpoint);
  return true;
}

std::vector<std::string> servidoresSemChave() {
  std::string privada;
  // When the identity cannot be had, privada stays empty. Then only missing or unparsable
  // configurations count as lacking, never a key mismatch.
  if (auto chave = chaveDoPC()) privada = chave->privada;

  std::vector<std::string> ids;
  // Several servers can share one configuration id. Each id is kept once, in the order first seen.
  for (const Server& server : servers()) {
    const std::string& id = confID(server);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  std::vector<std::string> lacking;
  for (const std::string& id : ids) {
    auto conf = loadServerConf(id);
    if (!conf || (!privada.empty() && conf->PrivateKey != privada)) lacking.push_back(id);
  }
  return lacking;
}

std::string textoDaConfiguracao(const std::string& privada, const ServidorDoRegistro& servidor) {
  return "[Interface]\n"
         "PrivateKey = " +
         privada +
         "\n"
         "Address = " +
         servidor.Address +
         "\n"
         "\n"
         "[Peer]\n"
         "PublicKey = " +
         servidor.Chave +
         "\n"
         "Endpoint = " +
         servidor.Endpoint +
         "\n"
         "AllowedIPs = 0.0.0.0/0\n"
         "PersistentKeepalive = 25\n";
}

Result<> pedirAcesso(const ClienteRegistro& cliente, const std::string& base) {
  std::vector<std::string> lacking = servidoresSemChave();
  // Nothing lacking: success at once, without creating the identity or touching the network.
  if (lacking.empty()) return {};
  auto chave = chaveDoPC();
  if (!chave) return falha("não consegui criar a chave do PC: " + chave.error().mensagem);

  OutgoingRequest request;
  request.method = "POST";
  request.url = enderecoDoRegistro(base, "/v1/registrar");
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = encodeJson(Json{{"publicKey", chave->publica}});
  auto reply = cliente.enviar(std::move(request));
  if (!reply) return falha("não consegui falar com o registro Rivanto: " + reply.error().mensagem);

  // An over-limit body decodes as empty, so neither servers nor an error text are taken from it.
  // The error text is read before the status check, since the refusal message needs it.
  Json answer =
      decodeLenient(reply->overLimit ? std::string_view() : std::string_view(reply->body));
  std::vector<ServidorDoRegistro> servidores;
  readMember(answer, "servidores", servidores);
  std::string texto;
  readMember(answer, "error", texto);
  if (reply->status != 200)
    return falha("o registro recusou: " + (texto.empty() ? reply->statusLine() : texto));

  int stored = 0;
  for (const ServidorDoRegistro& servidor : servidores) {
    // Only lacking ids are written, so a configuration that is already usable is never replaced.
    // Granted ids no catalogue server uses are skipped too.
    if (std::find(lacking.begin(), lacking.end(), servidor.ID) == lacking.end()) continue;
    // The first failed save stops the loop; configurations saved before it stay on disk.
    if (auto saved = saveServerConf(servidor.ID, textoDaConfiguracao(chave->privada, servidor));
        !saved)
      return falha("chave do servidor " + servidor.ID + ": " + saved.error().mensagem);
    ++stored;
  }
  logf("registro: chaves novas para %d servidor(es)", stored);
  return {};
}

void App::setRegistro(const std::string& estado, const std::string& erro) {
  // diagnostico reads registro under the same mu, so the two fields are always seen together.
  std::lock_guard lock(mu);
  registro = Registro{estado, erro};
}

void App::registroLoop() {
  const RegistroAlvo& alvo = ambiente.registro;
  // An empty pin means this build has no registry: the state becomes "desligado" and no request is
  // ever made.
  if (alvo.certificado.empty()) {
    setRegistro("desligado", "");
    return;
  }
  ClienteRegistro cliente = clienteDoRegistro(alvo.certificado, alvo.transporte);
  // Re-checked every round. A failed attempt sets "erro", waits esperaRegistro and retries. If
  // stop fires during the wait, the loop returns without reaching "pronto".
  while (!servidoresSemChave().empty()) {
    setRegistro("pedindo", "");
    auto pedido = pedirAcesso(cliente, alvo.url);
    if (pedido) break;
    logf("registro: %s", pedido.error().mensagem.c_str());
    setRegistro("erro", pedido.error().mensagem);
    if (stop.esperarPor(ambiente.esperaRegistro)) return;
  }
  setRegistro("pronto", "");
}

} // namespace rivanto
