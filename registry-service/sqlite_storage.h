// The service's storage in one SQLite file, DIR/registro.db: write-ahead log, every change in a
// transaction of its own, statements prepared with bound parameters only. The running service
// and the publishing commands may use the same file at the same time.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "storage.h"

struct sqlite3;

namespace rivanto::registro {

class SqliteStorage : public Storage {
public:
  // Creates the folder (owner-only) and the database when missing.
  static Result<std::unique_ptr<SqliteStorage>> abrir(const std::string& dir);
  ~SqliteStorage() override;

  Result<std::optional<std::uint32_t>> enderecoDoPC(const std::string& publicKey,
                                                    const Rede& rede) override;
  Result<> publicar(const Publicacao& publicacao) override;
  Result<std::optional<Publicacao>> versaoPublicada() override;
  Result<> avisar(const std::string& id, const std::string& aviso) override;
  Result<std::vector<std::string>> avisos() override;
  Result<std::int64_t> guardarChamado(const std::string& chamado) override;

private:
  explicit SqliteStorage(sqlite3* db) : db_(db) {}
  std::mutex mu_; // one connection, one statement at a time
  sqlite3* db_;
};

} // namespace rivanto::registro
