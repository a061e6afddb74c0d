#include "base/process.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {

namespace {

using Clock = std::chrono::steady_clock;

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

bool hasFolder(const std::string& program) {
  return program.find_first_of("\\/:") != std::string::npos;
}

// The attribute list that limits what a child inherits to the given handles.
class InheritedHandles {
public:
  Result<> init(HANDLE* handles, DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size); // fails by design, giving the size
    if (size == 0) return falha(lastSystemError());
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return falha(lastSystemError());
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr))
      return falha(lastSystemError());
    return {};
  }
  ~InheritedHandles() {
    if (list_) DeleteProcThreadAttributeList(list_);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
  std::vector<unsigned char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Starts the program with exactly the given standard handles inherited and no others, so two
// tools started at once never hold each other's pipes open. The program is named to
// CreateProcessW in full: a bare name is looked up in PATH's absolute folders here, never in the
// current folder or the program's own, where CreateProcessW's own search would look first.
Result<PROCESS_INFORMATION> createProcess(const std::string& program,
                                          const std::vector<std::string>& args, DWORD flags,
                                          HANDLE input, HANDLE output, HANDLE error) {
  std::string path = hasFolder(program) ? program : findOnPath(program);
  if (path.empty()) return falha(program + ": programa não encontrado");
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring commandLine = toWide(windowsCommandLine(argv));
  std::wstring application = toWide(path);

  HANDLE inherited[3] = {input, output, error};
  InheritedHandles handles;
  if (auto ready = handles.init(inherited, output == error ? 2 : 3); !ready)
    return falha(program + ": " + ready.error().mensagem);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = handles.list();

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                      &info))
    return falha(program + ": " + lastSystemError());
  return info;
}

// A job that ends every process in it when its last handle closes (this program ending
// included), and that the tool's own children join as they start.
Result<HANDLE> killingJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return falha(lastSystemError());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    std::string failure = lastSystemError();
    CloseHandle(job);
    return falha(failure);
  }
  return job;
}

// After a tool ended on its own, what it left running (a service, a daemon) outlives the job.
void releaseJob(HANDLE job) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

DWORD millisecondsLeft(Clock::time_point end) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

// Reads what the pipe holds now without waiting; false once every writer has closed it.
// (Anonymous pipes cannot be waited on, so the caller looks again every few milliseconds.)
bool readAvailable(HANDLE pipe, std::string& out, std::size_t limit) {
  char buffer[65536];
  for (std::size_t taken = 0; taken < limit;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr))
      return false;
    out.append(buffer, read);
    taken += read;
  }
  return true;
}

// Console tools write in the console's code page (the OEM one: 850 on a Brazilian PC) when their
// output is a pipe, and the program's texts are UTF-8. Output that already reads as UTF-8 (plain
// ASCII, or a tool that writes UTF-8) is kept as it is.
std::string consoleText(std::string bytes) {
  if (bytes.size() > INT_MAX || dropInvalidUtf8(bytes).size() == bytes.size()) return bytes;
  int length = static_cast<int>(bytes.size());
  std::wstring wide(static_cast<std::size_t>(length), L'\0'); // one byte is one character
  int size = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), length, wide.data(), length);
  if (size <= 0) return dropInvalidUtf8(bytes);
  wide.resize(static_cast<std::size_t>(size));
  return fromWide(wide);
}

} // namespace

Execucao runHidden(const std::string& program, const std::vector<std::string>& args,
                   std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  Execucao result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 65536)) {
    result.erro = Erro{program + ": " + lastSystemError()};
    return result;
  }
  Handle reader(readEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  Handle writer(writeEnd);
  Handle input(openNullDevice(GENERIC_READ));
  auto job = killingJob();
  if (!job) {
    result.erro = Erro{program + ": " + job.error().mensagem};
    return result;
  }
  Handle jobHandle(*job);

  // Suspended until it is in the job, so nothing it starts can escape the job.
  auto started = createProcess(program, args, CREATE_NO_WINDOW | CREATE_SUSPENDED, input.value,
                               writer.value, writer.value);
  CloseHandle(writer.value); // only the child holds the write end now, so reading ends with it
  writer.value = nullptr;
  if (!started) {
    result.erro = started.error();
    return result;
  }
  Handle process(started->hProcess);
  Handle thread(started->hThread);
  if (!AssignProcessToJobObject(jobHandle.value, process.value) ||
      ResumeThread(thread.value) == static_cast<DWORD>(-1)) {
    result.erro = Erro{program + ": " + lastSystemError()};
    TerminateProcess(process.value, 1);
    return result;
  }

  // Read until the tool itself ends, not until the pipe closes: a background child it leaves
  // behind may hold the pipe open for as long as it lives.
  bool open = true, expired = false;
  for (;;) {
    DWORD left = millisecondsLeft(end);
    DWORD wait = open ? std::min<DWORD>(left, 10) : left;
    if (WaitForSingleObject(process.value, wait) == WAIT_OBJECT_0) {
      if (open) readAvailable(reader.value, result.saida, 1 << 20); // what it wrote before ending
      break;
    }
    if (millisecondsLeft(end) == 0) {
      expired = true;
      break;
    }
    if (open) open = readAvailable(reader.value, result.saida, 1 << 20);
  }
  result.saida = consoleText(std::move(result.saida));
  if (expired) {
    TerminateJobObject(jobHandle.value, 1);
    WaitForSingleObject(process.value, 5000);
    result.erro = Erro{toolDeadlineMessage(program, deadline)};
    return result;
  }
  releaseJob(jobHandle.value);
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
