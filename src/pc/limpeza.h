// The junk cleaner: five fixed categories of throw-away files, measured and deleted. Only files
// last modified more than an hour ago count. The program runs elevated inside folders the user
// can write to, so no link is ever followed: a symlink, junction or other reparse point, whether
// a category folder, a pattern's match or an entry inside, is neither counted, descended into nor
// deleted through, and nothing outside the category folders is touched.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "discovery/procs.h"

namespace rivanto {

// A folder pattern: `base` comes from the environment and is taken as it is; `relativo` holds
// the elements below it, where "*" stands for any one element. With `relativo` empty the base
// itself is the folder.
struct PadraoLixo {
  std::string base;
  std::vector<std::string> relativo;
};

struct pastaLixo {
  std::string ID;
  std::string Nome;
  std::string Desc;
  std::string Icone;
  // Not serialised from here on. Image names, lower case with ".exe", of programs whose running
  // holds the category's files.
  std::vector<std::string> Processos;
  std::vector<PadraoLixo> globs;
  // When not empty, only files whose lower-case name begins with it belong to the category.
  std::string soArq;
};

Json toJson(const pastaLixo& pasta);

struct TamanhoLixo {
  pastaLixo Pasta;
  std::int64_t Bytes = 0;
  std::int64_t Arquivos = 0;
  std::string Aviso;
};

// The category's members at the top level, then "bytes", "arquivos" and "aviso" (when set).
Json toJson(const TamanhoLixo& tamanho);

// The user's temporary folder as the system reports it: Windows GetTempPathW; on Linux the TMP or
// TEMP variable only (the program runs as root, so the shared /tmp is never assumed); empty when
// there is none.
std::string pastaTemporaria();

// The categories, in their fixed order, built from LOCALAPPDATA, SystemRoot, ProgramData and the
// temporary folder.
std::vector<pastaLixo> pastasLixo();
// The category's existing folders, in pattern order (matches of one pattern in name order).
std::vector<std::string> pastas(const pastaLixo& pasta);
// Whether a file of this name belongs to the category.
bool conta(const pastaLixo& pasta, const std::string& nome);

// What measuring and cleaning read from the world; tests hand in their own.
struct AmbienteLixo {
  Clock agora = systemClock();
  std::function<Processos()> processos = [] { return processes(); };
  std::function<std::vector<pastaLixo>()> categorias = [] { return pastasLixo(); };
};

std::vector<TamanhoLixo> medirLixo(const AmbienteLixo& ambiente = {});

struct Liberado {
  std::int64_t bytes = 0;
  std::int64_t arquivos = 0;
};

// Cleans the categories whose ids are listed (unknown ids are ignored) and logs the outcome.
Liberado limparLixo(const std::vector<std::string>& ids, const AmbienteLixo& ambiente = {});

} // namespace rivanto
