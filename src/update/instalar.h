// Installing a downloaded, verified version in place of the running executable, and what the next
// start does to finish that work: confirm or refuse the version, remove what was set aside and
// stale downloads, take over a sign-in held only in memory, record the installed version, and
// install a verified download still waiting.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/environment.h"
#include "base/erro.h"
#include "core/versao.h"
#include "update/versao_nova.h"

namespace rivanto {

// The version being applied, kept in "aplicando.json" in the update folder until the next start.
struct Aplicando {
  std::string Versao;
  std::string Sha256;
  std::chrono::system_clock::time_point Em{};
};

// The running executable (links resolved) and the program's own arguments without its path;
// both set once at start. Nothing is installed while the path is unknown.
std::string caminhoExe();
void definirCaminhoExe(const std::string& caminho);
void definirArgumentos(const std::vector<std::string>& argumentos);

// Starts a program without waiting for it; replaceable so tests can see what would start.
using IniciarProcesso =
    std::function<Result<>(const std::string& programa, const std::vector<std::string>& args)>;
IniciarProcesso& iniciarProcesso();

// Copies all bytes to the target, created or emptied with ordinary executable permissions.
Result<> copiarArquivo(const std::string& origem, const std::string& destino);
// Moves the running executable aside to EXE.old, copies the new file to its name and starts it
// with the arguments; any failure puts the old file back under its name.
Result<> trocarExe(const std::string& exe, const std::string& novo,
                   const std::vector<std::string>& args);
// Swaps in the verified download of `v`; success means the new version is starting and this
// process should end.
Result<> instalar(const VersaoNova& v);
// Adds the digest to the refused set, so that published file is never installed again.
void recusar(const std::string& sha256);

// The start-up hooks, in this order, before anything else of the program exists. `versao` is the
// program's own version and `exe` its file (links are resolved). instalarPendenteAoAbrir is true
// when a newer version was started and this process must end at once.
void depoisDeAbrir(const std::string& versao = appVersion(),
                   const std::string& exe = ownExecutablePath());
void marcarVersaoInstalada(const std::string& versao = appVersion());
bool instalarPendenteAoAbrir(const std::string& versao = appVersion());

// The sign-in hand-over: written before the swap when the sign-in lives only in memory, taken
// over (and deleted) by the next start when at most 180 seconds old.
std::string arquivoContaAtualizacao();
void passarConta();
void retomarContaDaAtualizacao();

} // namespace rivanto
