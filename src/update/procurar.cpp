/*
 * Asks the registry for its newest published version and, when that version is newer than this
 * program, not refused and well formed, downloads it while reporting each stage ("baixando",
 * "erro", "pronta") through setAtualizacao. perguntarVersao only fetches and parses the answer;
 * App::procurarAtualizacao filters it, drives the download and stores the description beside the
 * downloaded file.
 */
#include "update/procurar.h"

#include <algorithm>

#include "base/filestore.h"
#include "base/log.h"
#include "core/app.h"
#include "update/atualizacao.h"
#include "update/baixar.h"

namespace rivanto {

namespace {

// Upper bound in bytes on the registry's reply body, passed as the request's bodyLimit.
constexpr std::size_t limiteDaResposta = 65536;

// An empty string also passes, because all_of holds on an empty range; the caller has already
// turned away an empty version.
bool soDigitosEPontos(const std::string& texto) {
  return std::all_of(texto.begin(), texto.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

} // namespace

Result<VersaoNova> perguntarVersao(const RegistroAlvo& alvo, bool primeira) {
  // An empty certificate means the registry is switched off, which is reported as an error rather
  // than as "no update".
  if (alvo.certificado.empty()) return falha("registro desligado");
  ClienteRegistro cliente = clienteDoRegistro(alvo.certificado, alvo.transporte);
  if (primeira) cliente.timeout = std::chrono::seconds(6);

  OutgoingRequest request;
  request.url = enderecoDoRegistro(alvo.url, "/v1/versao");
  request.bodyLimit = limiteDaResposta;
  auto reply = cliente.enviar(std::move(request));
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 200) return falha("registro: " + reply->statusLine());

  Json answer;
  try {
    answer = Json::parse(reply->body);
  } catch (const Json::exception&) {
    return falha("resposta do registro inválida");
  }
  VersaoNova v;
  if (!readJson(answer, v)) return falha("resposta do registro inválida");
  return v;
}

Result<std::optional<VersaoNova>> App::procurarAtualizacao(const ClienteDownload& cliente,
                                                           bool inicio) {
  auto achada = perguntarVersao(ambiente.registro, inicio);
  if (!achada) return std::unexpected(achada.error());
  const VersaoNova& v = *achada;
  // A version that is not newer, or whose digest was refused, is simply no update (nullopt). Only
  // an answer that gets past these two checks and is then malformed fails below.
  if (v.Versao.empty() || !versaoMaior(v.Versao, appVersion())) return std::nullopt;
  if (recusadas().contains(v.Sha256)) return std::nullopt;
  // The URL must use https, the digest must be exactly 64 characters and the version may hold only
  // digits and dots.
  if (!v.URL.starts_with("https://") || v.Sha256.size() != 64 || !soDigitosEPontos(v.Versao))
    return falha("resposta do registro incompleta");

  logf("atualização: versão %s disponível, baixando", v.Versao.c_str());
  setAtualizacao(Atualizacao{"baixando", inicio, v.Versao, v.Notas, 0, ""});
  // Each progress percentage only rewrites Pct in the shared update state, so the stage stays
  // "baixando" while the number moves.
  auto baixado = baixar(
      cliente, [](int pct) { setAtualizacao([pct](Atualizacao& a) { a.Pct = pct; }); }, v);
  if (!baixado) {
    // A failed download leaves the state at "erro" with the error's message and no notes.
    setAtualizacao(Atualizacao{"erro", false, v.Versao, "", 0, baixado.error().mensagem});
    return std::unexpected(baixado.error());
  }
  // Kept beside the file so the install can tell what it holds; a failure here costs nothing
  // that the next check would not redo.
  (void)writeFileAtomic(*baixado + ".json", encodeJson(toJson(v), 2));
  setAtualizacao(Atualizacao{"pronta", inicio, v.Versao, v.Notas, 0, ""});
  return v;
}

} // namespace rivanto
