// A stand-in for WireGuard for Windows in the Windows integration suite, copied as both
// "wireguard.exe" and "wg.exe" into C:\Program Files\WireGuard of the suite's Wine prefix. It
// runs the tunnel's service for real through the service control manager, but moves no packet.
//
//   wireguard.exe /installtunnelservice CONF   installs the service "WireGuardTunnel$NAME" (NAME:
//       CONF's file name without ".conf"), which runs this file as "/tunnelservice CONF", starts
//       it and waits until it runs; keeps a copy of CONF at FAKE_WG_LOG + ".conf".
//   wireguard.exe /uninstalltunnelservice NAME stops the service and deletes it.
//   wireguard.exe /tunnelservice CONF          the service itself: runs until it is stopped.
//   wg.exe show NAME transfer                  "<peer key>\t<rx>\t<tx>" while the service runs
//       (FAKE_WG_RX and FAKE_WG_TX, 1234 and 5678 unless set); exits 1 when it does not.
//
// Every call but the service's own appends "<name> [arg]..." to the file named by FAKE_WG_LOG
// (the service is started by the service manager, without the caller's environment).
#include <windows.h>

#include <winsvc.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_tool.h"

namespace {

using fake::utf8;
using fake::variable;

std::wstring serviceNameFor(const std::wstring& tunnel) {
  return L"WireGuardTunnel$" + tunnel;
}

std::wstring selfPath() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return self;
}

void print(const std::string& text, DWORD handle = STD_OUTPUT_HANDLE) {
  DWORD written = 0;
  WriteFile(GetStdHandle(handle), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int fail(const std::string& message) {
  print(message + "\n", STD_ERROR_HANDLE);
  return 1;
}

DWORD serviceState(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// The service's side: reports running until the manager asks it to stop.
SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;

void report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
  if (code == SERVICE_CONTROL_STOP) {
    report(SERVICE_STOP_PENDING);
    SetEvent(stopEvent);
  }
  return NO_ERROR;
}

void WINAPI serviceMain(DWORD, wchar_t** names) {
  statusHandle = RegisterServiceCtrlHandlerExW(names[0], control, nullptr);
  if (!statusHandle) return;
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  report(SERVICE_RUNNING);
  WaitForSingleObject(stopEvent, INFINITE);
  report(SERVICE_STOPPED);
}

int runService(const std::wstring& conf) {
  std::wstring name = serviceNameFor(std::filesystem::path(conf).stem().wstring());
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), serviceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}

int install(const std::wstring& conf) {
  std::wstring log = variable(L"FAKE_WG_LOG");
  if (!log.empty()) CopyFileW(conf.c_str(), (log + L".conf").c_str(), FALSE);
  std::wstring name = serviceNameFor(std::filesystem::path(conf).stem().wstring());
  std::wstring command = L"\"" + selfPath() + L"\" /tunnelservice \"" + conf + L"\"";
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return fail("fake wireguard: no service manager");
  SC_HANDLE service =
      CreateServiceW(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  int code = 0;
  if (!service) {
    code = fail("fake wireguard: the service could not be created (" +
                std::to_string(GetLastError()) + ")");
  } else {
    if (!StartServiceW(service, 0, nullptr)) {
      code = fail("fake wireguard: the service did not start (" + std::to_string(GetLastError()) +
                  ")");
    }
    for (int i = 0; code == 0 && i < 100 && serviceState(service) != SERVICE_RUNNING; ++i)
      Sleep(100);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return code;
}

int uninstall(const std::wstring& tunnel) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return fail("fake wireguard: no service manager");
  SC_HANDLE service = OpenServiceW(manager, serviceNameFor(tunnel).c_str(),
                                   SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
  int code = 0;
  if (!service) {
    code = fail("fake wireguard: no such tunnel");
  } else {
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    for (int i = 0; i < 100 && serviceState(service) != SERVICE_STOPPED; ++i)
      Sleep(100);
    if (!DeleteService(service)) code = fail("fake wireguard: the service was not deleted");
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return code;
}

int showTransfer(const std::wstring& tunnel) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service =
      manager ? OpenServiceW(manager, serviceNameFor(tunnel).c_str(), SERVICE_QUERY_STATUS)
              : nullptr;
  bool running = service && serviceState(service) == SERVICE_RUNNING;
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  if (!running) return fail("Unable to access interface: The system cannot find the file");
  std::wstring rx = variable(L"FAKE_WG_RX"), tx = variable(L"FAKE_WG_TX");
  print("bVj1yPjBkT8sXo2Lq5Rm7c3ZtW9uNf4hAe6GdKpQx0E=\t" + (rx.empty() ? "1234" : utf8(rx)) + "\t" +
        (tx.empty() ? "5678" : utf8(tx)) + "\n");
  return 0;
}

} // namespace

int main() {
  std::vector<std::wstring> args = fake::arguments();
  std::wstring tool = std::filesystem::path(selfPath()).stem().wstring();
  for (wchar_t& c : tool)
    c = static_cast<wchar_t>(std::towlower(c));
  if (args.size() == 2 && args[0] == L"/tunnelservice") return runService(args[1]);

  std::wstring log = variable(L"FAKE_WG_LOG");
  if (!log.empty()) {
    std::string line = utf8(tool);
    for (const std::wstring& arg : args)
      line += " [" + utf8(arg) + "]";
    std::ofstream(std::filesystem::path(log), std::ios::app | std::ios::binary) << line << "\n";
  }
  if (tool == L"wg" && args.size() == 3 && args[0] == L"show" && args[2] == L"transfer")
    return showTransfer(args[1]);
  if (tool == L"wireguard" && args.size() == 2 && args[0] == L"/installtunnelservice")
    return install(args[1]);
  if (tool == L"wireguard" && args.size() == 2 && args[0] == L"/uninstalltunnelservice")
    return uninstall(args[1]);
  return fail("fake wireguard: unsupported command");
}
