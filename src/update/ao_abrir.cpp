// What each start does before anything else, to finish the work of an update.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "update/instalar.h"

namespace rivanto {

namespace fs = std::filesystem;

namespace {

void apagar(const std::string& path) {
  std::error_code ignored;
  fs::remove(pathFromUtf8(path), ignored);
}

std::string semSufixo(std::string texto, std::string_view sufixo) {
  if (texto.ends_with(sufixo)) texto.resize(texto.size() - sufixo.size());
  return texto;
}

// The names of the update folder's files matching "Rivanto-*.exe*", in name order.
std::vector<std::string> baixados(const std::string& pasta) {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (const auto& entrada : fs::directory_iterator(pathFromUtf8(pasta), ec)) {
    std::string nome = pathToUtf8(entrada.path().filename());
    if (nome.starts_with("Rivanto-") && nome.find(".exe", 8) != std::string::npos)
      nomes.push_back(nome);
  }
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// The previous program may still be ending while the first attempts fail.
void removerODeixadoDeLado(const std::string& exe) {
  apagar(exe + ".novo");
  std::thread([aside = exe + ".old"] {
    for (int tentativa = 0; tentativa < 30; ++tentativa) {
      std::error_code ec;
      if (!fs::exists(pathFromUtf8(aside), ec) && !ec) return;
      if (fs::remove(pathFromUtf8(aside), ec) && !ec) return;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  }).detach();
}

void conferirAplicando(const std::string& pasta, const std::string& versao) {
  std::string arquivo = joinPath(pasta, "aplicando.json");
  auto texto = readFile(arquivo, 1 << 20);
  if (!texto) return;
  Json lido = decodeLenient(*texto);
  if (!lido.is_object()) return;
  apagar(arquivo);
  std::string publicada, sha;
  readMember(lido, "versao", publicada);
  readMember(lido, "sha256", sha);
  if (publicada == versao) {
    logf("atualizado para %s", publicada.c_str());
  } else if (versaoMaior(publicada, versao) && shaDoArquivo(caminhoExe()) != sha) {
    // The swap never reached the executable (the program was stopped halfway, or put back):
    // the published file is not at fault and stays waiting to be installed again.
    logf("a atualização para %s foi interrompida antes da troca", publicada.c_str());
  } else if (versaoMaior(publicada, versao)) {
    logf("a atualização para %s abriu como %s: não tento mais esse arquivo", publicada.c_str(),
         versao.c_str());
    recusar(sha);
  }
}

// Only finished downloads of newer versions, and their descriptions, are worth keeping.
void limparPastaAtualizacao(const std::string& pasta, const std::string& versao) {
  for (const std::string& nome : baixados(pasta)) {
    std::string v = semSufixo(semSufixo(nome.substr(8), ".parcial"), ".exe");
    if (!versaoMaior(v, versao) || nome.ends_with(".parcial")) apagar(joinPath(pasta, nome));
  }
}

} // namespace

void depoisDeAbrir(const std::string& versao, const std::string& arquivo) {
  std::string exe = arquivo;
  std::error_code ec;
  fs::path real = fs::canonical(pathFromUtf8(exe), ec);
  if (!ec) exe = pathToUtf8(real);
  definirCaminhoExe(exe);
  if (!exe.empty()) removerODeixadoDeLado(exe);

  auto pasta = pastaAtualizacao();
  if (pasta) {
    conferirAplicando(*pasta, versao);
    limparPastaAtualizacao(*pasta, versao);
  }
  retomarContaDaAtualizacao();
}

bool instalarPendenteAoAbrir(const std::string& versao) {
  auto pasta = pastaAtualizacao();
  if (!pasta) return false;
  std::set<std::string> recusados = recusadas();
  std::optional<VersaoNova> escolhida;
  for (const std::string& nome : baixados(*pasta)) {
    if (!nome.ends_with(".exe")) continue;
    std::string arquivo = joinPath(*pasta, nome);
    auto texto = readFile(arquivo + ".json", 1 << 20);
    VersaoNova v;
    if (!texto || !readJson(decodeLenient(*texto), v)) continue;
    if (v.Versao.empty() || !versaoMaior(v.Versao, versao) || recusados.contains(v.Sha256))
      continue;
    auto esperado = arquivoBaixado(v);
    if (!esperado || *esperado != arquivo || shaDoArquivo(arquivo) != v.Sha256) continue;
    if (!escolhida || versaoMaior(v.Versao, escolhida->Versao)) escolhida = v;
  }
  if (!escolhida) return false;
  if (auto instalado = instalar(*escolhida); !instalado) {
    logf("atualização: %s", instalado.error().mensagem.c_str());
    return false;
  }
  return true;
}

} // namespace rivanto
