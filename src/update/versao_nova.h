// A published version as the registry describes it, and the update folder that holds downloaded
// executables. That folder holds files that will run elevated: it is locked down each time it is
// named, and nothing in it is trusted unless the program wrote and verified it.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/erro.h"
#include "base/json.h"

namespace rivanto {

struct VersaoNova {
  std::string Versao;
  std::string URL;
  std::string Sha256;       // 64 lower-case hexadecimal digits
  std::int64_t Tamanho = 0; // bytes; 0 or less: unknown
  std::string Notas;
};

Json toJson(const VersaoNova& v);
bool readJson(const Json& value, VersaoNova& out);

// True when version a is newer than b: dot-separated whole numbers compared position by
// position, a missing or non-numeric part counting as 0.
bool versaoMaior(const std::string& a, const std::string& b);

// The update folder "atualizacao" in the data folder, created and made owner-only.
Result<std::string> pastaAtualizacao();
// Where the executable of this version goes in the update folder.
Result<std::string> arquivoBaixado(const VersaoNova& v);
// The published digests that must not be installed again; empty when the file is missing or
// unreadable.
std::set<std::string> recusadas();
// The file's SHA-256 as 64 lower-case hexadecimal digits; empty when it cannot be read.
std::string shaDoArquivo(const std::string& path);

} // namespace rivanto
