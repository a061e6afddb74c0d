#include "pc/pasta_aberta.h"

#include <windows.h>

#include "base/environment.h"
#include "base/text.h"

// Folders are held open without FILE_SHARE_DELETE, so neither they nor the folders above them can
// be renamed or replaced by a junction while the cleaner works below them; every open names
// FILE_FLAG_OPEN_REPARSE_POINT, so a reparse point is looked at, never gone through.

namespace rivanto {

namespace {

HANDLE comoHandle(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

std::chrono::system_clock::time_point quando(const FILETIME& ft) {
  // FILETIME counts 100 ns steps from 1601; the Unix epoch is this many steps later.
  constexpr std::int64_t epocaUnix = 116444736000000000LL;
  std::int64_t passos =
      (static_cast<std::int64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - epocaUnix;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(passos * 100)));
}

HANDLE abrirPasta(const std::string& caminho, bool seguirLink, bool paraApagar) {
  DWORD acesso = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (seguirLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  std::wstring largo = toWide(caminho);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (paraApagar)
    h = CreateFileW(largo.c_str(), acesso | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
  // Without the right to delete (someone else holds it open), the folder is still walked.
  if (h == INVALID_HANDLE_VALUE)
    h = CreateFileW(largo.c_str(), acesso, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  bool pasta = GetFileInformationByHandle(h, &info) &&
               (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
               (seguirLink || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);
  if (!pasta) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

} // namespace

std::unique_ptr<PastaAberta> PastaAberta::abrir(const std::string& caminho, bool seguirLink) {
  std::string limpo = caminho;
  while (limpo.size() > 3 && (limpo.back() == '\\' || limpo.back() == '/'))
    limpo.pop_back();
  if (limpo.empty()) return nullptr;
  HANDLE h = abrirPasta(limpo, seguirLink, false);
  if (!h) return nullptr;
  return std::unique_ptr<PastaAberta>(
      new PastaAberta(limpo, {}, reinterpret_cast<std::intptr_t>(h)));
}

PastaAberta::~PastaAberta() {
  CloseHandle(comoHandle(handle_));
}

std::unique_ptr<PastaAberta> PastaAberta::sub(const std::string& nome) {
  std::string caminho = joinPath(caminho_, nome);
  HANDLE h = abrirPasta(caminho, false, true);
  if (!h) return nullptr;
  return std::unique_ptr<PastaAberta>(
      new PastaAberta(caminho, nome, reinterpret_cast<std::intptr_t>(h)));
}

std::vector<EntradaPasta> PastaAberta::entradas() {
  // Read through the handle already held: a second open by name could be refused (the handle
  // does not share deletion) or reach something else.
  std::vector<EntradaPasta> lista;
  alignas(8) static thread_local unsigned char buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS classe = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(comoHandle(handle_), classe, buffer, sizeof buffer)) {
    classe = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* d = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
      std::wstring nome(d->FileName, d->FileNameLength / sizeof(wchar_t));
      if (nome != L"." && nome != L"..") {
        EntradaPasta e;
        e.nome = fromWide(nome);
        DWORD atributos = d->FileAttributes;
        e.tipo = (atributos & FILE_ATTRIBUTE_REPARSE_POINT) ? TipoEntrada::outro
                 : (atributos & FILE_ATTRIBUTE_DIRECTORY)   ? TipoEntrada::pasta
                                                            : TipoEntrada::arquivo;
        e.bytes = d->EndOfFile.QuadPart;
        FILETIME escrita{static_cast<DWORD>(d->LastWriteTime.LowPart),
                         static_cast<DWORD>(d->LastWriteTime.HighPart)};
        e.modificado = quando(escrita);
        lista.push_back(std::move(e));
      }
      if (d->NextEntryOffset == 0) break;
      at += d->NextEntryOffset;
    }
  }
  return lista;
}

bool PastaAberta::apagarArquivo(const std::string& nome) {
  // A file someone holds open without FILE_SHARE_DELETE fails to open here and simply stays.
  HANDLE h = CreateFileW(toWide(joinPath(caminho_, nome)).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool apagado = false;
  if (GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
    FILE_DISPOSITION_INFO apagar{};
    apagar.DeleteFile = TRUE;
    apagado = SetFileInformationByHandle(h, FileDispositionInfo, &apagar, sizeof apagar) != 0;
  }
  CloseHandle(h);
  return apagado;
}

bool PastaAberta::removerVazia(std::unique_ptr<PastaAberta> filha) {
  if (!filha || filha->nome_.empty()) return false;
  // Marked through the handle the walk used, so it is the very folder walked; a folder that is
  // not empty refuses the mark. It goes when the handle closes.
  FILE_DISPOSITION_INFO apagar{};
  apagar.DeleteFile = TRUE;
  return SetFileInformationByHandle(comoHandle(filha->handle_), FileDispositionInfo, &apagar,
                                    sizeof apagar) != 0;
}

} // namespace rivanto
