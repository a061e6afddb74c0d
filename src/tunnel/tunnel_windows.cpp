// The tunnel through WireGuard for Windows: "wireguard.exe" installs the tunnel as the Windows
// service "WireGuardTunnel$zuvel", and the service control manager tells whether it runs.
#include "tunnel/tunnel.h"

#include <windows.h>

#include <winsvc.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "tunnel/tunnel_os.h"

namespace rivanto {

namespace {

// The manager and the tunnel's service, both closed when this goes out of scope.
struct TunnelService {
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
  TunnelService() {
    manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return;
    std::wstring name = L"WireGuardTunnel$" + toWide(tunnelName);
    service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
  }
  ~TunnelService() {
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
  }
  TunnelService(const TunnelService&) = delete;
  TunnelService& operator=(const TunnelService&) = delete;
  explicit operator bool() const { return service != nullptr; }
};

} // namespace

std::string wireguardExe() {
  std::vector<std::string> candidates;
  // An unset ProgramFiles would make a path relative to the current folder; that one is skipped.
  std::string programFiles = getEnv("ProgramFiles");
  if (!programFiles.empty())
    candidates.push_back(joinPath(joinPath(programFiles, "WireGuard"), "wireguard.exe"));
  candidates.push_back("C:\\Program Files\\WireGuard\\wireguard.exe");
  for (const auto& candidate : candidates)
    if (fileExists(candidate)) return candidate;
  return {};
}

bool tunnelExists() {
  return static_cast<bool>(TunnelService());
}

bool tunnelRunning() {
  TunnelService handles;
  if (!handles) return false;
  SERVICE_STATUS status{};
  return QueryServiceStatus(handles.service, &status) && status.dwCurrentState == SERVICE_RUNNING;
}

namespace tunnel_os {

std::vector<std::string> upArgs(const std::string& confPath) {
  return {"/installtunnelservice", confPath};
}

std::vector<std::string> downArgs(const std::string&) {
  return {"/uninstalltunnelservice", tunnelName};
}

// "wg.exe" is installed beside "wireguard.exe".
std::string countersTool(const std::string& wireguard) {
  return pathToUtf8(pathFromUtf8(wireguard).parent_path() / "wg.exe");
}

} // namespace tunnel_os

} // namespace rivanto
