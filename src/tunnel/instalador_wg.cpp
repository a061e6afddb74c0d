/*
 * Carries out the WireGuard installation through an InstaladorWG record, so every outside effect
 * goes through its fields. Where a package is used, msiDoWireGuard takes the embedded package or
 * downloads one, and accepts it only when its SHA-256 matches. rodarComPacote then writes it to
 * the data folder, runs the tool hidden and deletes the file. Elsewhere the tool runs with an
 * empty package path. Either way, success means the executable appears, checked once per pause.
 */
#include "tunnel/instalador_wg.h"

#include <filesystem>

#include "base/crypto.h"
#include "base/datadir.h"
#include "base/embedded.h"
#include "base/filestore.h"
#include "base/process.h"
#include "base/text.h"
#include "build_settings.h"
#include "tunnel/tunnel.h"

namespace rivanto {

namespace {

// With the default one-second pause, this waits about 30 seconds in all.
constexpr int esperasPeloExecutavel = 30;

std::optional<std::string_view> pacoteEmbutido() {
  // Matches the exact embedded path; a build that embeds no package gives nothing.
  for (const EmbeddedFile& file : embeddedWireGuardFiles())
    if (file.path == "wireguard/wireguard-amd64.msi") return file.data;
  return std::nullopt;
}

Result<std::string> baixar(const InstaladorWG& instalador) {
  OutgoingRequest request;
  request.url = instalador.urlDownload;
  request.timeout = instalador.prazoDownload;
  request.bodyLimit = instalador.limiteDownload;
  auto reply = instalador.http->roundTrip(request);
  if (!reply) return falha("não consegui baixar o WireGuard: " + reply.error().mensagem);
  // Any status but 200 fails, other 2xx replies included.
  if (reply->status != 200)
    return falha("não consegui baixar o WireGuard (resposta " + std::to_string(reply->status) +
                 ")");
  // A body cut at the limit is never the package, whatever its digest says.
  if (reply->overLimit) return falha("o instalador do WireGuard não confere; não instalei");
  return std::move(reply->body);
}

// Runs the package tool with the verified package written beside the program's data, and
// deletes the package however the run ends.
Result<Execucao> rodarComPacote(const InstaladorWG& instalador) {
  auto pacote = msiDoWireGuard(instalador);
  if (!pacote) return std::unexpected(pacote.error());
  std::string caminho = dataFile(wgPackageName);
  // The destructor runs on every return after this point, a failed write or run included, so no
  // package file is left behind.
  struct Apagar {
    std::string caminho;
    ~Apagar() {
      std::error_code ignored;
      std::filesystem::remove(pathFromUtf8(caminho), ignored);
    }
  } apagar{caminho};
  if (auto escrito = writeFileAtomic(caminho, *pacote); !escrito)
    return std::unexpected(escrito.error());
  auto comando = instalador_wg_os::comando(instalador.ferramenta, caminho);
  // A run that ends badly is still returned as a result; instalarWireGuard judges it.
  return runHidden(comando.programa, comando.argumentos, instalador.prazoFerramenta);
}

} // namespace

InstaladorWG instaladorPadrao(const Sinal& stop) {
  InstaladorWG instalador;
  instalador.ferramenta = instalador_wg_os::ferramentaPadrao();
  instalador.wireguard = wireguardExe;
  instalador.embutido = pacoteEmbutido;
  instalador.http = newHttpTransport();
  instalador.urlDownload = std::string(build::wgDownloadUrl) + wgDownloadPath;
  instalador.sha256 = build::wgSha256;
  // The pause holds stop by reference, so the returned record must not outlive stop.
  instalador.pausa = [&stop] { return stop.esperarPor(std::chrono::seconds(1)); };
  return instalador;
}

Result<std::string> msiDoWireGuard(const InstaladorWG& instalador) {
  std::string pacote;
  // Embedded comes first; an unset embutido, or one that gives nothing, leads to the download.
  // Both paths pass the same digest check.
  if (auto embutido = instalador.embutido ? instalador.embutido() : std::nullopt) {
    pacote.assign(*embutido);
  } else {
    auto baixado = baixar(instalador);
    if (!baixado) return baixado;
    pacote = std::move(*baixado);
  }
  if (sha256Hex(pacote) != instalador.sha256)
    return falha("o instalador do WireGuard não confere; não instalei");
  return pacote;
}

Result<> instalarWireGuard(const InstaladorWG& instalador) {
  Result<Execucao> rodou;
  if (instalador_wg_os::usaPacote()) {
    rodou = rodarComPacote(instalador);
  } else {
    auto comando = instalador_wg_os::comando(instalador.ferramenta, "");
    rodou = runHidden(comando.programa, comando.argumentos, instalador.prazoFerramenta);
  }
  // Only a failure to write the package or to run the tool ends here.
  if (!rodou) return std::unexpected(rodou.error());
  // The tool's complaint counts only when WireGuard did not arrive anyway.
  if (!rodou->ok() && instalador.wireguard().empty()) {
    // The tool's output, with invalid UTF-8 dropped and spaces trimmed, is the reason; when
    // nothing is left, the run's own error message stands in.
    std::string motivo(trimSpace(dropInvalidUtf8(rodou->saida)));
    if (motivo.empty()) motivo = rodou->erro->mensagem;
    return falha("o instalador do WireGuard falhou: " + motivo);
  }
  // Stops when the executable appears, after 30 pauses, or when a pause reports that the program
  // is closing; the check after it decides the result.
  for (int i = 0; i < esperasPeloExecutavel && instalador.wireguard().empty(); ++i)
    if (instalador.pausa()) break;
  if (instalador.wireguard().empty()) return falha("o WireGuard não apareceu depois de instalar");
  return {};
}

} // namespace rivanto
