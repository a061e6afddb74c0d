// Windows only: each registry call the program makes, wrapped once. Keys are opened in the
// 64-bit view; roots are named by text, "HKLM" for HKEY_LOCAL_MACHINE and any other name for
// HKEY_CURRENT_USER.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/erro.h"
#include "base/valor_registro.h"

namespace rivanto {

HKEY raizReg(const std::string& raiz);

// Missing keys and values read as not existing, without an error.
Result<Leitura> lerRegistro(HKEY raiz, const std::string& caminho, const std::string& nome);
// Creates the key when missing; only numbers and texts are written ("tipo de valor
// desconhecido" otherwise).
Result<> gravarRegistro(HKEY raiz, const std::string& caminho, const std::string& nome,
                        const Valor& valor);
// A missing key or value counts as deleted.
Result<> apagarRegistro(HKEY raiz, const std::string& caminho, const std::string& nome);
Result<std::vector<std::string>> subchavesRegistro(HKEY raiz, const std::string& caminho);
// The names of the key's values, in the order the registry lists them.
Result<std::vector<std::string>> nomesDeValores(HKEY raiz, const std::string& caminho);
// A binary value's bytes; nothing when the key or value is missing or cannot be read.
std::optional<std::string> lerBinario(HKEY raiz, const std::string& caminho,
                                      const std::string& nome);
// Creates the key when missing and writes the bytes as a binary value.
Result<> gravarBinario(HKEY raiz, const std::string& caminho, const std::string& nome,
                       std::string_view bytes);

} // namespace rivanto
