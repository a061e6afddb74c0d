// Installing WireGuard when it is missing. On Windows the official installer package (embedded,
// or downloaded when the executable carries none) is checked against the build's digest and
// installed silently with msiexec; on Linux the distribution's package tool installs
// wireguard-tools and wireguard-go. Either way the program then waits for the executable that
// wireguardExe looks for.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/erro.h"
#include "base/http_client.h"
#include "base/sinal.h"

namespace rivanto {

// The name of the package while msiexec installs it, in the data folder.
inline constexpr const char* wgPackageName = "wireguard-amd64-1.1.1.msi";
// The package's path on the official download site.
inline constexpr const char* wgDownloadPath = "/windows-client/wireguard-amd64-1.1.1.msi";

// Everything the installation reaches outside itself, so tests can point it at fakes.
struct InstaladorWG {
  // The package tool, by full path: msiexec.exe in the system folder, or apt-get.
  std::string ferramenta;
  std::function<std::string()> wireguard; // the WireGuard executable, empty when missing
  // The embedded package, nothing when the executable carries none.
  std::function<std::optional<std::string_view>()> embutido;
  std::shared_ptr<HttpTransport> http;
  std::string urlDownload; // the whole address of the package
  std::string sha256;      // expected digest, 64 lower-case hex digits
  std::chrono::milliseconds prazoDownload = std::chrono::seconds(180);
  std::size_t limiteDownload = 50u << 20;
  // How long the package tool may run: a distribution's packages come over the network.
  std::chrono::milliseconds prazoFerramenta = std::chrono::minutes(10);
  // One of the 30 one-second waits for the executable to appear; true ends the wait early
  // (the program is closing).
  std::function<bool()> pausa;
};

// The real installer of this build; its waits end early once `stop` closes.
InstaladorWG instaladorPadrao(const Sinal& stop);

// The package, verified: the embedded one, else the download.
Result<std::string> msiDoWireGuard(const InstaladorWG& instalador);
// The whole installation, blocking; succeeds once the WireGuard executable is there.
Result<> instalarWireGuard(const InstaladorWG& instalador);

namespace instalador_wg_os {

// Whether the package tool installs from the verified package (Windows) or from the system's
// own package source (Linux).
bool usaPacote();
// The package tool of this system, by full path.
std::string ferramentaPadrao();
// The program to run and its arguments, for the package tool and the package's path.
struct Comando {
  std::string programa;
  std::vector<std::string> argumentos;
};
Comando comando(const std::string& ferramenta, const std::string& pacote);

} // namespace instalador_wg_os

} // namespace rivanto
