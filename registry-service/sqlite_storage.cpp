/*
 * Keeps the registry in one SQLite database and runs the Storage operations as SQL on a single
 * connection. abrir creates the private folder and an owner-only file, opens it in serialized
 * mode, turns on WAL and full sync, and creates any missing table. Every method holds mu_, and the
 * ones that write also run inside transacao, which takes the write lock at BEGIN and then commits
 * or rolls back. Comando wraps one prepared statement: a failed prepare leaves it empty, so binds
 * do nothing, steps yield no row and erro() gives the connection's message.
 */
#include "sqlite_storage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include "base/filestore.h"
#include "base/json.h"

namespace rivanto::registro {

namespace {

// Reads the connection's most recent error message.
Erro erroDoBanco(sqlite3* db) {
  return Erro{std::string("banco de dados: ") + sqlite3_errmsg(db)};
}

// One prepared statement; values only ever reach SQL through bind.
class Comando {
public:
  Comando(sqlite3* db, const char* sql) : db_(db) {
    // A failed prepare leaves st_ null; every later call on this object then does nothing or
    // reports a failure.
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
  }
  ~Comando() { sqlite3_finalize(st_); }
  Comando(const Comando&) = delete;
  Comando& operator=(const Comando&) = delete;

  Comando& bind(int index, std::string_view text) {
    if (st_)
      sqlite3_bind_text(st_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Comando& bind(int index, std::int64_t number) {
    if (st_) sqlite3_bind_int64(st_, index, number);
    return *this;
  }
  // True while it yields a row; a failure is kept for erro().
  bool linha() {
    if (!st_) return false;
    // rc_ keeps the last step's result so that executar and falhou can read it.
    rc_ = sqlite3_step(st_);
    return rc_ == SQLITE_ROW;
  }
  // Runs a statement that yields no row.
  Result<> executar() {
    // With no statement, rc_ stays SQLITE_OK, which is not SQLITE_DONE, so a prepare failure is
    // reported here.
    linha();
    if (rc_ != SQLITE_DONE) return std::unexpected(erroDoBanco(db_));
    return {};
  }
  // Before any step, rc_ is SQLITE_OK, so a prepared but unstepped statement does not count as
  // failed.
  bool falhou() const { return !st_ || (rc_ != SQLITE_ROW && rc_ != SQLITE_DONE); }
  Erro erro() const { return erroDoBanco(db_); }

  // The column reads are valid only after linha() returned true.
  std::int64_t inteiro(int column) const { return sqlite3_column_int64(st_, column); }
  std::string texto(int column) const {
    const auto* text = sqlite3_column_text(st_, column);
    int size = sqlite3_column_bytes(st_, column);
    // A NULL column reads as an empty string; using the byte count keeps the whole text.
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
  }

private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_ = SQLITE_OK;
};

Result<> exec(sqlite3* db, const char* sql) {
  // sqlite3_exec runs every statement in sql, which lets the whole schema go in one call.
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return std::unexpected(erroDoBanco(db));
  return {};
}

// Runs `work` in one write transaction, taken at once so that another process cannot slip a
// write between its reads and its writes; any failure rolls everything back.
template <class F>
auto transacao(sqlite3* db, F&& work) -> decltype(work()) {
  if (auto begun = exec(db, "BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
  auto result = work();
  if (!result) {
    // The rollback's own result is ignored; the caller gets the work's error.
    exec(db, "ROLLBACK");
    return result;
  }
  // When the commit fails, the transaction is rolled back so the connection is not left inside it.
  if (auto done = exec(db, "COMMIT"); !done) {
    exec(db, "ROLLBACK");
    return std::unexpected(done.error());
  }
  return result;
}

// chave as primary key gives each PC one row, and the UNIQUE endereco means no two PCs share an
// address. AUTOINCREMENT never reuses a number, so seq follows insertion order and ticket numbers
// only grow.
constexpr const char* esquema = R"sql(
CREATE TABLE IF NOT EXISTS pcs (
  chave TEXT PRIMARY KEY,
  endereco INTEGER NOT NULL UNIQUE,
  criado TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS publicacoes (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  versao TEXT NOT NULL, url TEXT NOT NULL, sha256 TEXT NOT NULL,
  tamanho INTEGER NOT NULL, notas TEXT NOT NULL, publicado TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS avisos (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  aviso TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS chamados (
  numero INTEGER PRIMARY KEY AUTOINCREMENT,
  recebido TEXT NOT NULL,
  chamado TEXT NOT NULL);
)sql";

std::string agora() {
  return rfc3339(std::chrono::system_clock::now());
}

} // namespace

Result<std::unique_ptr<SqliteStorage>> SqliteStorage::abrir(const std::string& dir) {
  if (auto made = makePrivateDirs(dir); !made) return std::unexpected(made.error());
  std::string path = dir + "/registro.db";
  // Made owner-only before SQLite sees it: its journal files take the database file's mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return falha(path + ": " + std::strerror(errno));
  ::close(fd);

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  // The handle is owned before rc is checked, so the destructor closes it even when the open
  // failed.
  std::unique_ptr<SqliteStorage> storage(new SqliteStorage(db));
  if (rc != SQLITE_OK) return std::unexpected(erroDoBanco(db));
  // A lock held by the other process is waited on for up to 5000 ms before a call fails as busy.
  sqlite3_busy_timeout(db, 5000); // the service and a publishing command may meet
  // WAL lets readers go on while one writer works; the schema only creates tables that are
  // missing.
  for (const char* step : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", esquema})
    if (auto done = exec(db, step); !done) return std::unexpected(done.error());
  return storage;
}

SqliteStorage::~SqliteStorage() {
  sqlite3_close_v2(db_);
}

Result<std::optional<std::uint32_t>> SqliteStorage::enderecoDoPC(const std::string& publicKey,
                                                                 const Rede& rede) {
  std::lock_guard lock(mu_);
  // The lookup, the search and the insert share one transaction, so two registrations cannot take
  // the same address.
  return transacao(db_, [&]() -> Result<std::optional<std::uint32_t>> {
    Comando known(db_, "SELECT endereco FROM pcs WHERE chave = ?");
    // A known key keeps its stored address, even one outside the rede passed now.
    if (known.bind(1, publicKey).linha()) return static_cast<std::uint32_t>(known.inteiro(0));
    if (known.falhou()) return std::unexpected(known.erro());

    // The lowest address of the network that no PC holds.
    Comando taken(db_, "SELECT endereco FROM pcs WHERE endereco BETWEEN ? AND ? ORDER BY endereco");
    taken.bind(1, std::int64_t{rede.primeiro}).bind(2, std::int64_t{rede.ultimo});
    std::uint32_t free = rede.primeiro;
    // Walks the taken addresses in order for as long as they match the candidate. For example,
    // with .2, .3 and .5 taken, free stops at .4.
    while (taken.linha() && static_cast<std::uint32_t>(taken.inteiro(0)) == free)
      ++free;
    if (taken.falhou()) return std::unexpected(taken.erro());
    // When every address is taken, free ends one past ultimo and nothing is inserted. In a /30,
    // for example, after .2 is taken free becomes .3, which is past ultimo .2.
    if (free > rede.ultimo) return std::optional<std::uint32_t>();

    Comando add(db_, "INSERT INTO pcs (chave, endereco, criado) VALUES (?, ?, ?)");
    if (auto done = add.bind(1, publicKey).bind(2, std::int64_t{free}).bind(3, agora()).executar();
        !done)
      return std::unexpected(done.error());
    return free;
  });
}

// Each publication is a new row; nothing is replaced.
Result<> SqliteStorage::publicar(const Publicacao& p) {
  std::lock_guard lock(mu_);
  return transacao(db_, [&]() -> Result<> {
    Comando add(db_, "INSERT INTO publicacoes (versao, url, sha256, tamanho, notas, publicado) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
    return add.bind(1, p.versao)
        .bind(2, p.url)
        .bind(3, p.sha256)
        .bind(4, p.tamanho)
        .bind(5, p.notas)
        .bind(6, agora())
        .executar();
  });
}

Result<std::optional<Publicacao>> SqliteStorage::versaoPublicada() {
  std::lock_guard lock(mu_);
  Comando newest(db_, "SELECT versao, url, sha256, tamanho, notas FROM publicacoes "
                      "ORDER BY seq DESC LIMIT 1");
  // The highest seq is the newest publication.
  if (newest.linha())
    return Publicacao{newest.texto(0), newest.texto(1), newest.texto(2), newest.inteiro(3),
                      newest.texto(4)};
  if (newest.falhou()) return std::unexpected(newest.erro());
  // No publication yet gives an empty optional, not an error.
  return std::optional<Publicacao>();
}

Result<> SqliteStorage::avisar(const std::string& id, const std::string& aviso) {
  std::lock_guard lock(mu_);
  return transacao(db_, [&]() -> Result<> {
    // Taken out and put back, so that a corrected notice counts as the newest.
    Comando drop(db_, "DELETE FROM avisos WHERE id = ?");
    // Deleting an id that is not there succeeds. Both steps share one transaction, so no reader
    // sees the notice missing.
    if (auto done = drop.bind(1, id).executar(); !done) return done;
    Comando add(db_, "INSERT INTO avisos (id, aviso) VALUES (?, ?)");
    return add.bind(1, id).bind(2, aviso).executar();
  });
}

Result<std::vector<std::string>> SqliteStorage::avisos() {
  std::lock_guard lock(mu_);
  // Sorting by seq descending puts a notice that avisar put back first.
  Comando all(db_, "SELECT aviso FROM avisos ORDER BY seq DESC");
  std::vector<std::string> found;
  while (all.linha())
    found.push_back(all.texto(0));
  if (all.falhou()) return std::unexpected(all.erro());
  return found;
}

Result<std::int64_t> SqliteStorage::guardarChamado(const std::string& chamado) {
  std::lock_guard lock(mu_);
  return transacao(db_, [&]() -> Result<std::int64_t> {
    Comando add(db_, "INSERT INTO chamados (recebido, chamado) VALUES (?, ?)");
    if (auto done = add.bind(1, agora()).bind(2, chamado).executar(); !done)
      return std::unexpected(done.error());
    // numero is the table's rowid, and the connection is held under mu_, so this is the number of
    // the row just inserted.
    return sqlite3_last_insert_rowid(db_);
  });
}

} // namespace rivanto::registro
