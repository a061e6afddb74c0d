// A folder held open while the cleaner works inside it, so nothing under it can be swapped for a
// link between looking and deleting. Links (Windows: any reparse point) are reported as such and
// never opened as folders; files are deleted only when what stands at the name is still a plain
// file.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rivanto {

enum class TipoEntrada { arquivo, pasta, outro }; // outro: a link, reparse point, device, ...

struct EntradaPasta {
  std::string nome;
  TipoEntrada tipo = TipoEntrada::outro;
  std::int64_t bytes = 0;
  std::chrono::system_clock::time_point modificado;
};

class PastaAberta {
public:
  // Opens a folder; nothing when it is missing or not a folder. With `seguirLink` false, a link
  // at the folder's own name is refused as well.
  static std::unique_ptr<PastaAberta> abrir(const std::string& caminho, bool seguirLink);
  ~PastaAberta();
  PastaAberta(const PastaAberta&) = delete;
  PastaAberta& operator=(const PastaAberta&) = delete;

  const std::string& caminho() const { return caminho_; }
  // A folder inside; nothing when it is a link, is gone or cannot be opened.
  std::unique_ptr<PastaAberta> sub(const std::string& nome);
  // The entries, without "." and ".."; one that vanished or cannot be read is left out.
  std::vector<EntradaPasta> entradas();
  // Deletes a plain file inside; false when it is in use, gone, or no longer a plain file.
  bool apagarArquivo(const std::string& nome);
  // Removes a folder opened through sub() when it is empty; `filha` is not used afterwards.
  bool removerVazia(std::unique_ptr<PastaAberta> filha);

private:
  PastaAberta(std::string caminho, std::string nome, std::intptr_t handle)
      : caminho_(std::move(caminho)), nome_(std::move(nome)), handle_(handle) {}
  std::string caminho_;
  std::string nome_;     // the name inside its parent, for folders opened through sub()
  std::intptr_t handle_; // a file descriptor on Linux, a HANDLE on Windows
};

} // namespace rivanto
