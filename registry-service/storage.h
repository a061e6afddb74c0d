// What the service keeps, behind one small interface so that a server database can take the
// place of the local SQLite file later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/erro.h"
#include "config.h"

namespace rivanto::registro {

// A published version, as GET /v1/versao answers it.
struct Publicacao {
  std::string versao;
  std::string url;
  std::string sha256;
  std::int64_t tamanho = 0;
  std::string notas;
};

class Storage {
public:
  virtual ~Storage() = default;

  // The PC's tunnel address: the one it was given before, else the lowest free one of `rede`,
  // kept for good. Nothing when the network has no free address left.
  virtual Result<std::optional<std::uint32_t>> enderecoDoPC(const std::string& publicKey,
                                                            const Rede& rede) = 0;

  // The newest publication wins.
  virtual Result<> publicar(const Publicacao& publicacao) = 0;
  virtual Result<std::optional<Publicacao>> versaoPublicada() = 0;

  // A notice record as JSON text; one with the id of an earlier notice replaces it.
  virtual Result<> avisar(const std::string& id, const std::string& aviso) = 0;
  // Notice records as JSON text, newest first.
  virtual Result<std::vector<std::string>> avisos() = 0;

  // Keeps a ticket record exactly as received; its number, one more than any before.
  virtual Result<std::int64_t> guardarChamado(const std::string& chamado) = 0;
};

} // namespace rivanto::registro
