// Every request to the registry goes through here: the build's address, the certificate pin, the
// version header, the time-outs, and how an answer becomes a result or an error.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/erro.h"
#include "base/http_client.h"
#include "base/json.h"

namespace rivanto {

using TransportFactory = std::function<std::shared_ptr<HttpTransport>(TlsCheck)>;

// Where the registry is and how requests reach it. The defaults are the build's settings and the
// real network; tests put a loopback service or a fake transport here.
struct RegistroAlvo {
  std::string url;
  std::string certificado; // SHA-256 of its certificate; empty: no registry in this build
  TransportFactory transporte = newHttpTransport;
  static RegistroAlvo daVersao();
};

// The registry's base URL without trailing slashes, followed by the path.
std::string enderecoDoRegistro(std::string_view base, std::string_view path);

// Sends through `base`, with "X-Versao" set to this program's version on a copy of the request.
class ComVersao : public HttpTransport {
public:
  explicit ComVersao(std::shared_ptr<HttpTransport> base) : base_(std::move(base)) {}
  Result<IncomingReply> roundTrip(const OutgoingRequest& request) override;

private:
  std::shared_ptr<HttpTransport> base_;
};

// A client for one caller: the pinned transport with the version header, and the time-out the
// caller chose for its requests.
struct ClienteRegistro {
  std::shared_ptr<HttpTransport> transporte;
  std::chrono::milliseconds timeout = std::chrono::seconds(15);
  Result<IncomingReply> enviar(OutgoingRequest request) const;
};

// A fresh client (nothing shared between calls) that accepts only the certificate whose SHA-256
// is `fingerprint` (any case).
ClienteRegistro clienteDoRegistro(const std::string& fingerprint,
                                  const TransportFactory& transporte = newHttpTransport);

// An answer that arrived but was not a success; `status` is 0 for every other failure.
struct ErroRegistro {
  int status = 0;
  std::string msg;
};

// The general call of the sign-in: method, a path under "/v1/", the user's token (or empty), a
// body to send as JSON (or none) and where to put the decoded answer (or nowhere).
std::expected<void, ErroRegistro> chamarRegistro(const RegistroAlvo& alvo,
                                                 const std::string& method, const std::string& path,
                                                 const std::string& token,
                                                 const std::optional<Json>& body, Json* answer);

} // namespace rivanto
