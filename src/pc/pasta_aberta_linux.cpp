/*
 * Works inside a folder through a held descriptor and the *at calls, so each name is looked up
 * relative to the folder that was opened and not by its path again. Entries are read with fstatat
 * without following links, and a file is checked once more right before it is unlinked.
 */
#include "pc/pasta_aberta.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/environment.h"

namespace rivanto {

namespace {

// Turns a stat time into a system_clock point counted from the Unix epoch; for example, 10 s and 5
// ns give a point 10.000000005 s after the epoch.
std::chrono::system_clock::time_point quando(const struct timespec& t) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

} // namespace

std::unique_ptr<PastaAberta> PastaAberta::abrir(const std::string& caminho, bool seguirLink) {
  std::string limpo = caminho;
  // A trailing "/" would make the kernel follow a link at the last name.
  while (limpo.size() > 1 && limpo.back() == '/')
    limpo.pop_back();
  // Trimming stops at one character, so "/" stays "/" and "/tmp//" becomes "/tmp".
  if (limpo.empty()) return nullptr;
  // O_NOFOLLOW checks only the last name, and O_DIRECTORY refuses anything that is not a folder.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (seguirLink ? 0 : O_NOFOLLOW);
  int fd = ::open(limpo.c_str(), flags);
  if (fd < 0) return nullptr;
  return std::unique_ptr<PastaAberta>(new PastaAberta(limpo, {}, fd));
}

PastaAberta::~PastaAberta() {
  ::close(static_cast<int>(handle_));
}

std::unique_ptr<PastaAberta> PastaAberta::sub(const std::string& nome) {
  int fd = ::openat(static_cast<int>(handle_), nome.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The path is kept for naming and joining only; all later work goes through the descriptor.
  return std::unique_ptr<PastaAberta>(new PastaAberta(joinPath(caminho_, nome), nome, fd));
}

std::vector<EntradaPasta> PastaAberta::entradas() {
  std::vector<EntradaPasta> lista;
  // A separate descriptor is opened on "." because closedir closes the descriptor given to
  // fdopendir, and the held one must stay open.
  int copia = ::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copia < 0) return lista;
  DIR* dir = ::fdopendir(copia);
  if (!dir) {
    ::close(copia);
    return lista;
  }
  while (struct dirent* d = ::readdir(dir)) {
    std::string nome = d->d_name;
    if (nome == "." || nome == "..") continue;
    struct stat info {};
    // A name that vanished after readdir fails here and is skipped, and a link is reported as
    // itself, so it ends up as outro.
    if (::fstatat(static_cast<int>(handle_), nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    EntradaPasta e;
    e.nome = std::move(nome);
    e.tipo = S_ISREG(info.st_mode)   ? TipoEntrada::arquivo
             : S_ISDIR(info.st_mode) ? TipoEntrada::pasta
                                     : TipoEntrada::outro;
    e.bytes = info.st_size;
    e.modificado = quando(info.st_mtim);
    lista.push_back(std::move(e));
  }
  ::closedir(dir);
  return lista;
}

bool PastaAberta::apagarArquivo(const std::string& nome) {
  struct stat info {};
  int fd = static_cast<int>(handle_);
  // The check is made again at delete time, so a name that has meanwhile become a link or a folder
  // is left alone.
  if (::fstatat(fd, nome.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return false;
  return ::unlinkat(fd, nome.c_str(), 0) == 0;
}

bool PastaAberta::removerVazia(std::unique_ptr<PastaAberta> filha) {
  // Only folders opened through sub() carry a name, so a folder opened by abrir() is refused.
  // AT_REMOVEDIR fails on a folder that is not empty, and the child's descriptor closes when filha
  // goes out of scope.
  if (!filha || filha->nome_.empty()) return false;
  // Removes only an empty folder, and never a link that took its name meanwhile.
  return ::unlinkat(static_cast<int>(handle_), filha->nome_.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace rivanto
