// Installing a verified download in place of the running executable.
#include "update/instalar.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/process.h"
#include "core/versao.h"
#include "update/troca.h"

namespace rivanto {

namespace fs = std::filesystem;

namespace {

// inicioMu guards both values below: depoisDeAbrir sets the executable path through
// definirCaminhoExe, definirArgumentos stores the arguments, and instalar copies the arguments
// under the lock before starting the new process with them.
std::mutex inicioMu;
std::string exeAtual;
std::vector<std::string> argumentosAtuais;

void apagar(const std::string& path) {
  std::error_code ignored;
  fs::remove(pathFromUtf8(path), ignored);
}

// Empty when there is no update folder, and instalar then writes no record.
std::string arquivoAplicando() {
  auto pasta = pastaAtualizacao();
  return pasta ? joinPath(*pasta, "aplicando.json") : std::string();
}

} // namespace

std::string caminhoExe() {
  std::lock_guard lock(inicioMu);
  return exeAtual;
}

void definirCaminhoExe(const std::string& caminho) {
  std::lock_guard lock(inicioMu);
  exeAtual = caminho;
}

void definirArgumentos(const std::vector<std::string>& argumentos) {
  std::lock_guard lock(inicioMu);
  argumentosAtuais = argumentos;
}

// A function-local static, so every call returns the same object; assigning through the returned
// reference replaces the starter that trocarExe uses.
IniciarProcesso& iniciarProcesso() {
  static IniciarProcesso iniciar = [](const std::string& programa,
                                      const std::vector<std::string>& args) -> Result<> {
    auto pid = startDetached(programa, args);
    if (!pid) return std::unexpected(pid.error());
    return {};
  };
  return iniciar;
}

// A failed write may only show when the stream flushes at close, so out is checked again after
// close(). On success the destination gets mode rwxr-xr-x.
Result<> copiarArquivo(const std::string& origem, const std::string& destino) {
  std::ifstream in(pathFromUtf8(origem), std::ios::binary);
  if (!in) return falha(origem + ": " + lastSystemError());
  std::ofstream out(pathFromUtf8(destino), std::ios::binary | std::ios::trunc);
  if (!out) return falha(destino + ": " + lastSystemError());
  out << in.rdbuf();
  if (in.bad() || !out) return falha(destino + ": a cópia não terminou");
  out.close();
  if (!out) return falha(destino + ": " + lastSystemError());
  std::error_code ec;
  fs::permissions(pathFromUtf8(destino),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);
  if (ec) return falha(destino + ": " + ec.message());
  return {};
}

// The new file is written under a name of its own first: a program killed in the middle of the
// copy leaves the executable untouched, and the names change only in quick steps afterwards.
Result<> trocarExe(const std::string& exe, const std::string& novo,
                   const std::vector<std::string>& args) {
  // Steps run in a fixed order: copy to ".novo", move the executable aside to ".old", put ".novo"
  // in its place, then start it. Each failure after the move tries voltarOAntigo and discards that
  // call's result, so the error returned is the failing step's own. The ".old" file is removed on
  // a later start by removerODeixadoDeLado.
  const std::string aside = exe + ".old", chegando = exe + ".novo";
  if (auto copiado = copiarArquivo(novo, chegando); !copiado) {
    apagar(chegando);
    return falha("não consegui gravar a versão nova: " + copiado.error().mensagem);
  }
  if (auto deLado = porDeLado(exe, aside); !deLado) {
    apagar(chegando);
    return falha("não consegui trocar o Rivanto.exe: " + deLado.error().mensagem);
  }
  if (auto noLugar = porNoLugar(chegando, exe); !noLugar) {
    apagar(chegando);
    (void)voltarOAntigo(aside, exe);
    return falha("não consegui trocar o Rivanto.exe: " + noLugar.error().mensagem);
  }
  if (auto aberto = iniciarProcesso()(exe, args); !aberto) {
    (void)voltarOAntigo(aside, exe);
    return falha("não consegui abrir a versão nova: " + aberto.error().mensagem);
  }
  return {};
}

// The record written below, with version, digest and time, is what conferirAplicando reads on the
// next start to tell a finished swap from an interrupted one or from a file to refuse.
Result<> instalar(const VersaoNova& v) {
  std::string exe = caminhoExe();
  if (exe.empty()) return falha("não sei onde está o Rivanto.exe");
  auto baixado = arquivoBaixado(v);
  if (!baixado) return std::unexpected(baixado.error());
  std::string aplicando = arquivoAplicando();
  if (!aplicando.empty())
    (void)writeFileAtomic(aplicando,
                          encodeJson({{"versao", v.Versao},
                                      {"sha256", v.Sha256},
                                      {"em", rfc3339(std::chrono::system_clock::now())}}));
  // passarConta writes the account hand-off only for a sign-in that is not remembered.
  passarConta();
  std::vector<std::string> args;
  {
    std::lock_guard lock(inicioMu);
    args = argumentosAtuais;
  }
  // On failure both hand-off files are removed, so a later start reads neither as the trace of an
  // update. On success the caller is expected to end this program.
  if (auto trocado = trocarExe(exe, *baixado, args); !trocado) {
    if (!aplicando.empty()) apagar(aplicando);
    apagar(arquivoContaAtualizacao());
    return trocado;
  }
  logf("atualização: abri a versão %s, fechando a %s", v.Versao.c_str(), appVersion());
  return {};
}

// Refused digests are keys mapped to true, so refusing one twice leaves a single entry. A missing
// file starts the map empty, and instalarPendenteAoAbrir skips every digest listed here.
void recusar(const std::string& sha256) {
  auto pasta = pastaAtualizacao();
  if (!pasta) return;
  std::string arquivo = joinPath(*pasta, "recusadas.json");
  std::map<std::string, bool> lidas;
  if (auto texto = readFile(arquivo, 1 << 20)) readJson(decodeLenient(*texto), lidas);
  lidas[sha256] = true;
  (void)writeFileAtomic(arquivo, encodeJson(mapToJson(lidas)));
}

} // namespace rivanto
