// The programs Windows starts at sign-in (Run keys and Startup folders), switched on and off
// through Windows' own "StartupApproved" flags without touching the entries themselves, and this
// program's own start with Windows: an elevated scheduled task, "Rivanto".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/erro.h"
#include "base/json.h"
#include "pc/sistema.h"

namespace rivanto {

// One start-up source: a Run key (`run`) or a folder (`pasta`), and where its flags live.
struct FonteInicio {
  std::string onde;
  std::string raiz;
  std::string run;
  std::string pasta;
  std::string aprovado;
  std::string rAprov;
};

struct ProgramaInicio {
  std::string ID; // onde + "|" + the entry's name
  std::string Nome;
  std::string Comando;
  std::string Onde;
  bool Ligado = true;
};

Json toJson(const ProgramaInicio& programa);

// The five sources, the folders built from APPDATA and ProgramData.
std::vector<FonteInicio> fontesInicio();

// The programs of the sources, in source order; empty when none was found.
Result<std::vector<ProgramaInicio>> listarInicio();
// Turns one program's flag on or off; the Run value or the file stays as it is.
Result<> mudarInicio(const std::string& id, bool ligar);

// The program's own start-up task, through `rodar`.
Result<> iniciarComWindows(const Rodar& rodar, bool ligar, bool minimizado);
bool iniciaComWindows(const Rodar& rodar);
// Moves the task of the program's earlier name over to the current one.
void migrarInicio(const Rodar& rodar, bool minimizado);

// ----- the parts the per-OS code shares, open for tests -----

// A flag value says on when missing, empty, or its first byte is even.
bool flagLigado(const std::optional<std::string>& valor);
// The 12-byte flag: 2 and zeros to turn on; 3 and the FILETIME `agora` (little-endian) to turn off.
std::string flagInicio(bool ligar, std::uint64_t agora);
// The source and the entry's name of an ID; nothing when the ID is not one of ours.
std::optional<std::pair<FonteInicio, std::string>> entradaDoID(std::string_view id);
// The programs of a Startup folder, in name order; `ligado` answers an entry's flag.
std::vector<ProgramaInicio>
programasDaPasta(const FonteInicio& fonte,
                 const std::function<bool(const std::string& nome)>& ligado);
// The task's commands for the executable at `exe`.
Result<> criarTarefaInicio(const Rodar& rodar, const std::string& exe, bool ligar, bool minimizado);
bool tarefaInicioExiste(const Rodar& rodar);

} // namespace rivanto
