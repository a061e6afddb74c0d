// The endpoints the desktop program calls: relay access, the published version, notices,
// tickets and the sign-in providers. Independent of the transport, so that requests can be
// answered in process as well as over TLS.
#pragma once

#include "base/http_server.h"
#include "base/json.h"
#include "config.h"
#include "storage.h"

namespace rivanto::registro {

// Bodies the desktop sends are small; a ticket carries at most a few thousand characters of
// text and a diagnostic report.
inline constexpr std::size_t limiteComum = 4096;
inline constexpr std::size_t limiteDoChamado = 256 * 1024;
// The desktop reads at most this much of the notices and version answers.
inline constexpr std::size_t limiteDaLeitura = 65536;

// The GET /v1/versao answer for a publication.
Json respostaDaVersao(const Publicacao& publicacao);

class Servico {
public:
  Servico(Config config, Storage& storage);
  Servico(const Servico&) = delete; // the routes hold this object
  Servico& operator=(const Servico&) = delete;

  // Every route with its method and body limit; unknown paths answer 404.
  const HttpRouter& rotas() const { return router_; }
  // One request, body already read: the route's limit, method and handler.
  HttpResponse atender(const HttpRequest& request) const;

private:
  HttpResponse registrar(const HttpRequest& request) const;
  HttpResponse versao(const HttpRequest& request) const;
  HttpResponse avisos(const HttpRequest& request) const;
  HttpResponse chamados(const HttpRequest& request) const;
  HttpResponse planos(const HttpRequest& request) const;

  Config config_;
  Storage& storage_;
  HttpRouter router_;
};

} // namespace rivanto::registro
