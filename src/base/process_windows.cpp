#include "base/process.h"

#include <windows.h>

#include <vector>

#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {

namespace {

// Owns a Win32 handle for the length of a scope.
struct Handle {
  HANDLE value = nullptr;
  Handle() = default;
  explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() {
    if (value) CloseHandle(value);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

HANDLE openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                     nullptr);
}

// Starts the program with exactly the given standard handles inherited and no others, so two
// tools started at once never hold each other's pipes open.
Result<PROCESS_INFORMATION> createProcess(const std::string& program,
                                          const std::vector<std::string>& args, DWORD flags,
                                          HANDLE input, HANDLE output, HANDLE error) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring commandLine = toWide(windowsCommandLine(argv));

  HANDLE inherited[3] = {input, output, error};
  DWORD count = output == error ? 2 : 3;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> listBuffer(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
    return falha(program + ": " + lastSystemError());
  UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                            count * sizeof(HANDLE), nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = list;

  PROCESS_INFORMATION info{};
  BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                &startup.StartupInfo, &info);
  std::string failure = created ? "" : lastSystemError();
  DeleteProcThreadAttributeList(list);
  if (!created) return falha(program + ": " + failure);
  return info;
}

} // namespace

Execucao runHidden(const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds) {
  Execucao result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    result.erro = Erro{program + ": " + lastSystemError()};
    return result;
  }
  Handle reader(readEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  Handle writer(writeEnd);
  Handle input(openNullDevice(GENERIC_READ));

  auto started =
      createProcess(program, args, CREATE_NO_WINDOW, input.value, writer.value, writer.value);
  CloseHandle(writer.value); // only the child holds the write end now, so reading ends with it
  writer.value = nullptr;
  if (!started) {
    result.erro = started.error();
    return result;
  }
  Handle process(started->hProcess);
  Handle thread(started->hThread);

  char buffer[8192];
  DWORD read = 0;
  while (ReadFile(reader.value, buffer, sizeof buffer, &read, nullptr) && read > 0)
    result.saida.append(buffer, read);

  WaitForSingleObject(process.value, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.value, &code);
  result.codigo = static_cast<int>(code);
  if (code != 0) result.erro = Erro{"exit status " + std::to_string(code)};
  return result;
}

Result<unsigned long> startDetached(const std::string& program,
                                    const std::vector<std::string>& args) {
  Handle input(openNullDevice(GENERIC_READ));
  Handle output(openNullDevice(GENERIC_WRITE));
  auto started =
      createProcess(program, args, DETACHED_PROCESS, input.value, output.value, output.value);
  if (!started) return std::unexpected(started.error());
  CloseHandle(started->hThread);
  CloseHandle(started->hProcess);
  return static_cast<unsigned long>(started->dwProcessId);
}

} // namespace rivanto
