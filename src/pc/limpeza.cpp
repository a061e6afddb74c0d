/*
 * Measures and deletes junk files by category. pastasLixo builds categories from environment
 * folders, each a list of bases with relative elements that may hold '*'; abrirPastas expands them
 * into opened folders and percorrer walks each tree, summing or deleting. Only files older than
 * one hour, and with the category's prefix when it sets one, are touched. medirLixo reports per
 * category with a warning about running programs; limparLixo deletes for the chosen IDs and
 * returns one combined total.
 */
#include "pc/limpeza.h"

#include <algorithm>

#include "base/environment.h"
#include "base/log.h"
#include "base/text.h"
#include "pc/pasta_aberta.h"

namespace rivanto {

namespace {

const char* const kAvisoAberto = " aberto. Alguns arquivos podem não ser liberados.";
const char* const kAvisoMiniaturas = "O Windows segura algumas miniaturas enquanto está aberto.";

// "*" matches any run of characters; everything else matches itself.
bool casa(std::string_view padrao, std::string_view nome) {
  if (padrao.empty()) return nome.empty();
  if (padrao.front() == '*') {
    // The star tries every suffix, the whole name and the empty one included, so "a*c" against
    // "abbc" fails on "bbc" and "bc" and succeeds on "c". Matching is case-sensitive.
    for (std::size_t i = 0; i <= nome.size(); ++i)
      if (casa(padrao.substr(1), nome.substr(i))) return true;
    return false;
  }
  return !nome.empty() && padrao.front() == nome.front() && casa(padrao.substr(1), nome.substr(1));
}

// Opens the folders a pattern matches, element by element, refusing links at every element
// below the base (and at the base itself when it is the folder).
void expandir(std::unique_ptr<PastaAberta> pasta, const std::vector<std::string>& resto,
              std::size_t i, std::vector<std::unique_ptr<PastaAberta>>& achadas) {
  // With no elements left the current folder is a result, so a pattern with no elements yields its
  // base itself.
  if (i == resto.size()) {
    achadas.push_back(std::move(pasta));
    return;
  }
  const std::string& elemento = resto[i];
  if (elemento.find('*') == std::string::npos) {
    // A folder that fails to open drops that branch without an error.
    if (auto sub = pasta->sub(elemento)) expandir(std::move(sub), resto, i + 1, achadas);
    return;
  }
  std::vector<std::string> nomes;
  for (const EntradaPasta& e : pasta->entradas())
    if (e.tipo == TipoEntrada::pasta && casa(elemento, e.nome)) nomes.push_back(e.nome);
  // Sorting gives the same order of results on every run, whatever order the listing returns.
  std::sort(nomes.begin(), nomes.end());
  for (const std::string& nome : nomes)
    if (auto sub = pasta->sub(nome)) expandir(std::move(sub), resto, i + 1, achadas);
}

std::vector<std::unique_ptr<PastaAberta>> abrirPastas(const pastaLixo& categoria) {
  std::vector<std::unique_ptr<PastaAberta>> achadas;
  for (const PadraoLixo& padrao : categoria.globs) {
    if (padrao.base.empty()) continue;
    // The second argument is true only when elements follow the base.
    auto base = PastaAberta::abrir(padrao.base, !padrao.relativo.empty());
    if (base) expandir(std::move(base), padrao.relativo, 0, achadas);
  }
  return achadas;
}

// Totals across every folder walked in one call: one category in medirLixo, all chosen ones in
// limparLixo.
struct Soma {
  std::int64_t bytes = 0;
  std::int64_t arquivos = 0;
};

// Walks the whole tree below `pasta`. Counting only, or deleting as it goes; when `removerPastas`
// is set, each folder below is removed after its contents if it ended up empty (a folder always
// after everything inside it; the walked folder itself stays).
void percorrer(PastaAberta& pasta, const pastaLixo& categoria,
               std::chrono::system_clock::time_point corte, bool apagar, bool removerPastas,
               Soma& soma) {
  for (const EntradaPasta& e : pasta.entradas()) {
    if (e.tipo == TipoEntrada::pasta) {
      auto sub = pasta.sub(e.nome);
      if (!sub) continue;
      percorrer(*sub, categoria, corte, apagar, removerPastas, soma);
      // The subfolder is walked before removerVazia takes it, so its contents go first; folders
      // are entered whatever their name or age, only files are filtered.
      if (apagar && removerPastas) pasta.removerVazia(std::move(sub));
      continue;
    }
    // Entries that are neither file nor folder are skipped, as is any file modified at or after
    // `corte`.
    if (e.tipo != TipoEntrada::arquivo || !conta(categoria, e.nome) || e.modificado >= corte)
      continue;
    // When deleting, a file counts only if its deletion succeeded, so the total is what was
    // actually freed.
    if (apagar && !pasta.apagarArquivo(e.nome)) continue;
    soma.bytes += e.bytes;
    soma.arquivos += 1;
  }
}

std::string aviso(const pastaLixo& categoria, const Processos& rodando) {
  std::string nomes;
  for (const std::string& processo : categoria.Processos) {
    // explorer.exe never joins the names, so thumbnails get their own message unless another
    // listed program runs. Example: chrome.exe and msedge.exe running give "chrome, msedge aberto.
    // …".
    if (processo == "explorer.exe" || !rodando.porNome.contains(processo)) continue;
    if (!nomes.empty()) nomes += ", ";
    nomes += processo.ends_with(".exe") ? processo.substr(0, processo.size() - 4) : processo;
  }
  if (!nomes.empty()) return nomes + kAvisoAberto;
  if (categoria.ID == "miniaturas") return kAvisoMiniaturas;
  return {};
}

} // namespace

// Only the descriptive fields are sent; patterns, process names and the prefix stay internal.
Json toJson(const pastaLixo& pasta) {
  Json j = Json::object();
  j["id"] = pasta.ID;
  j["nome"] = pasta.Nome;
  j["desc"] = pasta.Desc;
  j["icone"] = pasta.Icone;
  return j;
}

Json toJson(const TamanhoLixo& tamanho) {
  Json j = toJson(tamanho.Pasta);
  j["bytes"] = tamanho.Bytes;
  j["arquivos"] = tamanho.Arquivos;
  if (!tamanho.Aviso.empty()) j["aviso"] = tamanho.Aviso;
  return j;
}

std::vector<pastaLixo> pastasLixo() {
  std::string local = getEnv("LOCALAPPDATA");
  std::string sistema = getEnv("SystemRoot");
  std::string dados = getEnv("ProgramData");
  std::vector<pastaLixo> lista;

  // Initializer order: ID, name, description, icon, processes, patterns, file prefix. This
  // category is always listed, even with no pattern.
  pastaLixo temp{"temp",
                 "Arquivos temporários",
                 "O que o Windows e os programas deixam na pasta Temp. Seguro: não toca nos seus "
                 "arquivos.",
                 "lixo",
                 {},
                 {},
                 {}};
  std::string temporaria = pastaTemporaria();
  if (!temporaria.empty()) temp.globs.push_back({temporaria, {}});
  if (!sistema.empty()) temp.globs.push_back({sistema, {"Temp"}});
  lista.push_back(std::move(temp));

  if (!local.empty()) {
    pastaLixo navegadores{"navegadores",
                          "Cache dos navegadores",
                          "Limpa o cache do Chrome, Edge, Firefox e Brave sem apagar senhas nem "
                          "histórico.",
                          "globo",
                          {"chrome.exe", "msedge.exe", "firefox.exe", "brave.exe"},
                          {},
                          {}};
    const std::vector<std::vector<std::string>> bases = {
        {"Google", "Chrome"}, {"Microsoft", "Edge"}, {"BraveSoftware", "Brave-Browser"}};
    for (const auto& base : bases)
      for (const char* cache : {"Cache", "Code Cache", "GPUCache"}) {
        std::vector<std::string> resto = base;
        // Three caches under any profile per base, e.g. {"Google","Chrome","User
        // Data","*","Cache"}; with Firefox's that makes ten patterns.
        resto.insert(resto.end(), {"User Data", "*", cache});
        navegadores.globs.push_back({local, resto});
      }
    navegadores.globs.push_back({local, {"Mozilla", "Firefox", "Profiles", "*", "cache2"}});
    lista.push_back(std::move(navegadores));

    pastaLixo shaders{"shaders",
                      "Cache de shaders",
                      "Shaders guardados pelo DirectX e pelos drivers da NVIDIA e da AMD. O jogo "
                      "refaz os que precisar.",
                      "chip",
                      {},
                      {},
                      {}};
    shaders.globs = {{local, {"D3DSCache"}},
                     {local, {"NVIDIA", "DXCache"}},
                     {local, {"NVIDIA", "GLCache"}},
                     {local, {"AMD", "DxCache"}},
                     {local, {"AMD", "GLCache"}}};
    lista.push_back(std::move(shaders));

    pastaLixo miniaturas{"miniaturas",
                         "Cache de miniaturas",
                         "As miniaturas das fotos e vídeos que o Windows guarda. Ele refaz quando "
                         "você abrir as pastas.",
                         "imagem",
                         {"explorer.exe"},
                         {{local, {"Microsoft", "Windows", "Explorer"}}},
                         "thumbcache_"};
    lista.push_back(std::move(miniaturas));
  }

  // Present when either folder is known, each adding only its own patterns.
  if (!sistema.empty() || !dados.empty()) {
    pastaLixo logs{"logs",
                   "Logs antigos do Windows",
                   "Registros antigos de atualizações e relatórios de erro. Não afeta o "
                   "funcionamento.",
                   "papel",
                   {},
                   {},
                   {}};
    if (!sistema.empty())
      logs.globs.insert(
          logs.globs.end(),
          {{sistema, {"Logs", "CBS"}}, {sistema, {"Logs", "DISM"}}, {sistema, {"Panther"}}});
    if (!dados.empty())
      logs.globs.insert(logs.globs.end(),
                        {{dados, {"Microsoft", "Windows", "WER", "ReportArchive"}},
                         {dados, {"Microsoft", "Windows", "WER", "ReportQueue"}}});
    lista.push_back(std::move(logs));
  }
  return lista;
}

// Paths of the folders a category's patterns resolve to now, in pattern order.
std::vector<std::string> pastas(const pastaLixo& pasta) {
  std::vector<std::string> caminhos;
  for (const auto& aberta : abrirPastas(pasta))
    caminhos.push_back(aberta->caminho());
  return caminhos;
}

bool conta(const pastaLixo& pasta, const std::string& nome) {
  // E.g. "Thumbcache_32.db" counts for prefix "thumbcache_"; an empty prefix counts every file.
  return pasta.soArq.empty() || toLowerAscii(nome).starts_with(pasta.soArq);
}

std::vector<TamanhoLixo> medirLixo(const AmbienteLixo& ambiente) {
  // Files changed within one hour before the environment's clock are neither counted nor deleted.
  auto corte = ambiente.agora() - std::chrono::hours(1);
  Processos rodando = ambiente.processos();
  std::vector<TamanhoLixo> medidas;
  for (pastaLixo& categoria : ambiente.categorias()) {
    Soma soma;
    for (const auto& pasta : abrirPastas(categoria))
      percorrer(*pasta, categoria, corte, false, false, soma);
    TamanhoLixo medida;
    // The warning needs the category, so it is computed before the category moves into the result.
    medida.Aviso = aviso(categoria, rodando);
    medida.Pasta = std::move(categoria);
    medida.Bytes = soma.bytes;
    medida.Arquivos = soma.arquivos;
    medidas.push_back(std::move(medida));
  }
  return medidas;
}

Liberado limparLixo(const std::vector<std::string>& ids, const AmbienteLixo& ambiente) {
  auto corte = ambiente.agora() - std::chrono::hours(1);
  Soma soma;
  for (const pastaLixo& categoria : ambiente.categorias()) {
    // Categories not named in `ids` are skipped; IDs matching no category are ignored.
    if (std::find(ids.begin(), ids.end(), categoria.ID) == ids.end()) continue;
    for (const auto& pasta : abrirPastas(categoria))
      percorrer(*pasta, categoria, corte, true, categoria.soArq.empty(), soma);
  }
  logf("limpeza %s: %lld arquivos, %lld MB", listaEntreColchetes(ids).c_str(),
       static_cast<long long>(soma.arquivos), static_cast<long long>(soma.bytes / 1048576));
  return {soma.bytes, soma.arquivos};
}

} // namespace rivanto
