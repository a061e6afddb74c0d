#include "update/baixar.h"

#include <cstdio>
#include <filesystem>

#include "base/crypto.h"
#include "base/filestore.h"

namespace rivanto {

namespace {

constexpr std::size_t pedaco = 65536;

void apagar(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(pathFromUtf8(path), ignored);
}

// The partial file while the body arrives: written, hashed and counted piece by piece.
struct Parcial {
  std::string path;
  std::FILE* file = nullptr;
  Sha256Stream sha;
  std::int64_t total = 0;

  ~Parcial() { fechar(); }
  bool fechar() {
    if (!file) return true;
    bool ok = std::fclose(file) == 0;
    file = nullptr;
    return ok;
  }
};

} // namespace

Result<std::string> baixar(const ClienteDownload& cliente,
                           const std::function<void(int)>& progresso, const VersaoNova& v) {
  auto alvo = arquivoBaixado(v);
  if (!alvo) return alvo;
  // Only a file that already matches the published digest is taken as it is.
  if (fileExists(*alvo) && shaDoArquivo(*alvo) == v.Sha256) return alvo;

  Parcial parcial;
  parcial.path = *alvo + ".parcial";
  // A fresh, owner-only file: whatever stood at the name goes first.
  apagar(parcial.path);
  parcial.file = openPrivateAppend(parcial.path);
  if (!parcial.file) {
    std::string erro = "não consegui criar " + parcial.path + ": " + lastSystemError();
    apagar(parcial.path);
    return falha(erro);
  }
  auto desistir = [&](Erro erro) -> Result<std::string> {
    parcial.fechar();
    apagar(parcial.path);
    return std::unexpected(std::move(erro));
  };

  OutgoingRequest request;
  request.url = v.URL;
  request.timeout = cliente.timeout;
  // One byte past the cap, so a body over it is seen and refused rather than cut to size.
  request.bodyLimit = static_cast<std::size_t>(tamanhoMaximo) + 1;
  request.onBody = [&](std::string_view body) -> Result<> {
    for (std::size_t at = 0; at < body.size(); at += pedaco) {
      std::string_view piece = body.substr(at, pedaco);
      parcial.total += static_cast<std::int64_t>(piece.size());
      if (parcial.total > tamanhoMaximo || (v.Tamanho > 0 && parcial.total > v.Tamanho))
        return falha("o arquivo veio maior que o esperado");
      if (std::fwrite(piece.data(), 1, piece.size(), parcial.file) != piece.size())
        return falha("não consegui gravar " + parcial.path + ": " + lastSystemError());
      parcial.sha.add(piece);
      if (v.Tamanho > 0 && progresso) progresso(static_cast<int>(parcial.total * 100 / v.Tamanho));
    }
    return {};
  };
  auto reply = cliente.transporte->roundTrip(request);
  if (!reply) return desistir(reply.error());
  if (reply->status != 200) return desistir(Erro{"download: " + reply->statusLine()});
  if (reply->overLimit) return desistir(Erro{"o arquivo veio maior que o esperado"});

  if (!parcial.fechar())
    return desistir(Erro{"não consegui gravar " + parcial.path + ": " + lastSystemError()});
  // Exact comparison: a digest published in upper case never matches.
  if (parcial.sha.hex() != v.Sha256)
    return desistir(Erro{"o arquivo baixado não confere com o publicado"});

  apagar(*alvo); // a stale file that did not match
  std::error_code erro;
  std::filesystem::rename(pathFromUtf8(parcial.path), pathFromUtf8(*alvo), erro);
  if (erro) return desistir(Erro{"não consegui guardar " + *alvo + ": " + erro.message()});
  return alvo;
}

} // namespace rivanto
