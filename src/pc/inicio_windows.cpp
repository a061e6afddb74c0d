/*
 * Windows side of start-up: lists Run keys and Startup folders with each entry's StartupApproved
 * flag, switches an entry by writing that flag, and hands this program's own task to the shared
 * schtasks helpers.
 */
#include <windows.h>

#include "base/environment.h"
#include "base/windows_registry.h"
#include "pc/inicio.h"

namespace rivanto {
namespace {

bool ligadoNoInicio(const std::string& nome, const FonteInicio& fonte) {
  // The flag value is named after the entry; a missing value reads as on.
  return flagLigado(lerBinario(raizReg(fonte.rAprov), fonte.aprovado, nome));
}

std::uint64_t agoraFiletime() {
  FILETIME agora;
  GetSystemTimeAsFileTime(&agora);
  // FILETIME counts 100-nanosecond intervals since 1601 in two 32-bit halves, joined here high
  // half first.
  return (static_cast<std::uint64_t>(agora.dwHighDateTime) << 32) | agora.dwLowDateTime;
}

} // namespace

Result<std::vector<ProgramaInicio>> listarInicio() {
  std::vector<ProgramaInicio> programas;
  for (const FonteInicio& fonte : fontesInicio()) {
    if (!fonte.pasta.empty()) {
      auto daPasta = programasDaPasta(
          fonte, [&fonte](const std::string& nome) { return ligadoNoInicio(nome, fonte); });
      programas.insert(programas.end(), daPasta.begin(), daPasta.end());
      continue;
    }
    auto nomes = nomesDeValores(raizReg(fonte.raiz), fonte.run);
    if (!nomes) continue; // no such key on this PC
    for (const std::string& nome : *nomes) {
      auto lido = lerRegistro(raizReg(fonte.raiz), fonte.run, nome);
      // An unreadable or non-text value still lists the entry, with an empty command.
      const std::string* texto = lido ? std::get_if<std::string>(&lido->valor) : nullptr;
      programas.push_back({fonte.onde + "|" + nome, nome, texto ? *texto : "", fonte.onde,
                           ligadoNoInicio(nome, fonte)});
    }
  }
  return programas;
}

Result<> mudarInicio(const std::string& id, bool ligar) {
  auto entrada = entradaDoID(id);
  if (!entrada) return falha("programa desconhecido");
  const auto& [fonte, nome] = *entrada;
  // Only the flag is written; the ID must name a known source, but the entry itself is not looked
  // up.
  return gravarBinario(raizReg(fonte.rAprov), fonte.aprovado, nome,
                       flagInicio(ligar, agoraFiletime()));
}

Result<> iniciarComWindows(const Rodar& rodar, bool ligar, bool minimizado) {
  return criarTarefaInicio(rodar, ownExecutablePath(), ligar, minimizado);
}

bool iniciaComWindows(const Rodar& rodar) {
  return tarefaInicioExiste(rodar);
}

} // namespace rivanto
