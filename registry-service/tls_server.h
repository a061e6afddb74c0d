// The service's HTTPS listener: Boost.Beast over OpenSSL with the service's own identity. Network
// work runs on one thread; answers run on a small pool, since adding a PC waits on the relays.
#pragma once

#include <memory>
#include <string>

#include "base/erro.h"
#include "service.h"
#include "tls_identity.h"

namespace rivanto::registro {

class ServidorTls {
public:
  // Binds and starts serving `servico`, which must outlive the server; port 0 lets the system
  // choose.
  static Result<std::unique_ptr<ServidorTls>> abrir(const std::string& host, unsigned short port,
                                                    const IdentidadeTls& identidade,
                                                    const Servico& servico);
  ~ServidorTls(); // closes every connection and waits for answers still running

  unsigned short porta() const;

  struct Impl;

private:
  explicit ServidorTls(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

} // namespace rivanto::registro
