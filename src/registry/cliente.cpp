/*
 * Builds every request to the registry: the base URL joined with a path, a transport pinned to the
 * certificate's SHA-256, the ComVersao wrapper adding the version header, and the client's
 * time-out. chamarRegistro is the general call. It turns a reply into success, a decoded JSON
 * answer, or an ErroRegistro that keeps the HTTP status when there was one.
 */
#include "registry/cliente.h"

#include "base/text.h"
#include "build_settings.h"
#include "core/app.h"
#include "registry/identidade.h"

namespace rivanto {

namespace {

// Error texts of a registry answer are short; a longer body is not worth reading.
constexpr std::size_t answerLimit = 262144;

void setHeader(HeaderList& headers, std::string name, std::string value) {
  // Every header with this name, in any ASCII case, is removed first. Exactly one remains, so a
  // caller's "x-versao" is replaced, not duplicated.
  std::erase_if(headers, [&](const auto& h) { return equalsIgnoreCaseAscii(h.first, name); });
  headers.emplace_back(std::move(name), std::move(value));
}

} // namespace

RegistroAlvo RegistroAlvo::daVersao() {
  return RegistroAlvo{build::registryUrl, build::registrySha256, newHttpTransport};
}

std::string enderecoDoRegistro(std::string_view base, std::string_view path) {
  return joinUrl(base, path);
}

Result<IncomingReply> ComVersao::roundTrip(const OutgoingRequest& request) {
  // The request arrives as a const reference, so the header goes on a copy; the caller's request
  // is left unchanged.
  OutgoingRequest copy = request;
  setHeader(copy.headers, "X-Versao", appVersion());
  return base_->roundTrip(copy);
}

Result<IncomingReply> ClienteRegistro::enviar(OutgoingRequest request) const {
  // Overwrites any time-out the caller put on the request with the client's own.
  request.timeout = timeout;
  return transporte->roundTrip(request);
}

ClienteRegistro clienteDoRegistro(const std::string& fingerprint,
                                  const TransportFactory& transporte) {
  // Lower-cased, so a fingerprint given in upper case pins the same certificate.
  TlsCheck pin{toLowerAscii(fingerprint)};
  return ClienteRegistro{std::make_shared<ComVersao>(transporte(pin)), std::chrono::seconds(15)};
}

std::expected<void, ErroRegistro> chamarRegistro(const RegistroAlvo& alvo,
                                                 const std::string& method, const std::string& path,
                                                 const std::string& token,
                                                 const std::optional<Json>& body, Json* answer) {
  auto falhou = [](std::string msg, int status = 0) {
    return std::unexpected(ErroRegistro{status, std::move(msg)});
  };
  // No pin means no registry in this build. The call fails with status 0 and never opens a
  // connection.
  if (alvo.certificado.empty()) return falhou("o registro Rivanto está desligado nesta versão");

  OutgoingRequest request;
  request.method = method;
  request.url = enderecoDoRegistro(alvo.url, path);
  if (body) request.body = encodeJson(*body);
  // Caps the body read; past it the reply is marked overLimit.
  request.bodyLimit = answerLimit;
  request.headers.emplace_back("Content-Type", "application/json");
  if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
  // The PC's key identifies this PC to the service; a call goes on without it when it cannot be
  // had.
  if (auto chave = chaveDoPC()) request.headers.emplace_back("X-PC", chave->publica);

  ClienteRegistro cliente = clienteDoRegistro(alvo.certificado, alvo.transporte);
  // Twelve seconds here instead of the client's default fifteen.
  cliente.timeout = std::chrono::seconds(12);
  Result<IncomingReply> reply = cliente.enviar(std::move(request));
  // Every transport failure gets this one message with status 0; the transport's own error text is
  // not passed on.
  if (!reply) return falhou("sem conexão com o Rivanto; confira a internet");

  if (reply->status == 200) {
    // With no place for an answer, the body is ignored, even one that is over the limit or not
    // JSON.
    if (!answer) return {};
    if (reply->overLimit) return falhou("resposta do registro grande demais");
    try {
      *answer = Json::parse(reply->body);
    } catch (const Json::exception&) {
      return falhou("resposta do registro inválida");
    }
    return {};
  }
  std::string texto;
  // Lenient decoding here, unlike the strict parse on success. Without an "error" member, the
  // message is the status line, such as "404 Not Found", and the status is kept.
  readMember(decodeLenient(reply->body), "error", texto);
  if (texto.empty()) texto = reply->statusLine();
  return falhou(std::move(texto), reply->status);
}

} // namespace rivanto
