/*
 * Shared start-up code: the five sources and the ID scheme that maps an entry back to one, reading
 * and building StartupApproved flag values, listing a Startup folder, and this program's scheduled
 * task. The task helpers act only through `rodar` running schtasks, so tests can supply their own
 * runner.
 */
#include "pc/inicio.h"

#include <algorithm>
#include <filesystem>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {
namespace {

const char* const tarefa = "Rivanto";
const char* const tarefaAntiga = "ZU VEL"; // the name earlier releases created

} // namespace

Json toJson(const ProgramaInicio& p) {
  return Json{{"id", p.ID},
              {"nome", p.Nome},
              {"comando", p.Comando},
              {"onde", p.Onde},
              {"ligado", p.Ligado}};
}

// Run-key sources leave `pasta` empty and folder sources leave `raiz` and `run` empty; the last
// field is the hive that holds the flags under `aprovado`.
std::vector<FonteInicio> fontesInicio() {
  const std::string aprovado = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                               "StartupApproved\\";
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  return {
      {"usuario", "HKCU", run, "", aprovado + "Run", "HKCU"},
      {"todos", "HKLM", run, "", aprovado + "Run", "HKLM"},
      {"todos32", "HKLM", "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "",
       aprovado + "Run32", "HKLM"},
      {"pasta", "", "", getEnv("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
       aprovado + "StartupFolder", "HKCU"},
      {"pasta-todos", "", "",
       getEnv("ProgramData") + "\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp",
       aprovado + "StartupFolder", "HKLM"},
  };
}

bool flagLigado(const std::optional<std::string>& valor) {
  if (!valor || valor->empty()) return true;
  // Only the low bit of the first byte counts: 2 reads as on, 3 as off.
  return (static_cast<unsigned char>((*valor)[0]) & 1) == 0;
}

std::string flagInicio(bool ligar, std::uint64_t agora) {
  std::string bytes(12, '\0');
  bytes[0] = ligar ? 2 : 3;
  // Turning off puts the time in bytes 4 to 11, lowest byte first: agora 0x0102030405060708 gives
  // 0x08 at byte 4 and 0x01 at byte 11. Turning on leaves them zero.
  if (!ligar)
    for (int i = 0; i < 8; ++i)
      bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>((agora >> (8 * i)) & 0xFF);
  return bytes;
}

std::optional<std::pair<FonteInicio, std::string>> entradaDoID(std::string_view id) {
  std::size_t barra = id.find('|');
  // The split is at the first '|', so an entry name may itself contain '|'; "usuario|" with no
  // name and text without a bar are both refused.
  if (barra == std::string_view::npos || barra + 1 == id.size()) return std::nullopt;
  std::string onde(id.substr(0, barra));
  for (FonteInicio& fonte : fontesInicio())
    if (fonte.onde == onde) return std::pair{std::move(fonte), std::string(id.substr(barra + 1))};
  return std::nullopt;
}

std::vector<ProgramaInicio>
programasDaPasta(const FonteInicio& fonte,
                 const std::function<bool(const std::string& nome)>& ligado) {
  std::vector<std::string> nomes;
  std::error_code erro;
  // An unreadable folder ends the loop with what was gathered so far, so a missing folder gives an
  // empty list.
  for (auto it = std::filesystem::directory_iterator(pathFromUtf8(fonte.pasta), erro);
       !erro && it != std::filesystem::directory_iterator(); it.increment(erro)) {
    std::error_code tipo;
    if (it->is_directory(tipo)) continue;
    std::string nome = pathToUtf8(it->path().filename());
    if (toLowerAscii(nome) == "desktop.ini") continue;
    nomes.push_back(std::move(nome));
  }
  std::sort(nomes.begin(), nomes.end());
  std::vector<ProgramaInicio> programas;
  for (const std::string& nome : nomes) {
    // The ".lnk" check is case-sensitive; "Chrome.lnk" shows as "Chrome" while the ID, command and
    // flag keep the full file name.
    std::string mostrado = nome.ends_with(".lnk") ? nome.substr(0, nome.size() - 4) : nome;
    programas.push_back(
        {fonte.onde + "|" + nome, mostrado, fonte.pasta + "\\" + nome, fonte.onde, ligado(nome)});
  }
  return programas;
}

Result<> criarTarefaInicio(const Rodar& rodar, const std::string& exe, bool ligar,
                           bool minimizado) {
  // The old-named task is removed on every call, its result ignored, so switching on also migrates
  // and switching off clears both names.
  rodar("schtasks", {"/Delete", "/TN", tarefaAntiga, "/F"});
  if (!ligar) {
    rodar("schtasks", {"/Delete", "/TN", tarefa, "/F"});
    return {};
  }
  if (exe.empty()) return falha("não consegui criar o início com o Windows: sem o executável");
  std::string comando = "\"" + exe + "\" --inicio";
  if (minimizado) comando += " --minimizado";
  Execucao criada = rodar("schtasks", {"/Create", "/TN", tarefa, "/TR", comando, "/SC", "ONLOGON",
                                       "/RL", "HIGHEST", "/DELAY", "0000:10", "/F"});
  if (!criada.ok())
    return falha("não consegui criar o início com o Windows: " + primeiraLinha(criada.saida));
  return {};
}

bool tarefaInicioExiste(const Rodar& rodar) {
  return rodar("schtasks", {"/Query", "/TN", tarefa}).ok() ||
         rodar("schtasks", {"/Query", "/TN", tarefaAntiga}).ok();
}

void migrarInicio(const Rodar& rodar, bool minimizado) {
  if (rodar("schtasks", {"/Query", "/TN", tarefaAntiga}).ok())
    iniciarComWindows(rodar, true, minimizado);
}

} // namespace rivanto
