// The service's TLS identity: an ECDSA P-256 key and a self-signed certificate kept in the data
// folder. The desktop recognises the service by the SHA-256 of the certificate alone, so the
// identity is made once and never replaced while both files are there.
#pragma once

#include <string>

#include "base/erro.h"

namespace rivanto::registro {

struct IdentidadeTls {
  std::string chavePem;       // DIR/tls.key
  std::string certificadoPem; // DIR/tls.crt
  std::string sha256;         // of the certificate's DER, 64 lower-case hex digits
};

// Reads DIR/tls.key and DIR/tls.crt; when either is missing, makes a new pair (owner-only
// files). Files that are there but unusable are an error, never replaced.
Result<IdentidadeTls> identidadeTls(const std::string& dir);

// "certificado SHA-256: <hex>", the line the service prints at start.
std::string linhaDoCertificado(const IdentidadeTls& identidade);

} // namespace rivanto::registro
