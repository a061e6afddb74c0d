// The junk cleaner in a temporary tree that the category variables point at: what it counts,
// what it deletes, what it must leave alone.
#include "pc/limpeza.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/log.h"
#include "base/text.h"
#include "pc/pasta_aberta.h"
#include "support/dir_link.h"
#include "support/env_var.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

namespace fs = std::filesystem;
using std::chrono::minutes;
// Bytes and files of one category.
using Medida = std::pair<std::int64_t, std::int64_t>;

// The category variables all point into one temporary tree. TEMP is set empty so only TMP names
// the temporary folder.
class Limpeza : public ::testing::Test {
protected:
  void SetUp() override {
    vars_.set("LOCALAPPDATA", local());
    vars_.set("SystemRoot", sistema());
    vars_.set("ProgramData", dados());
    vars_.set("TMP", temp());
    vars_.set("TEMP", "");
    for (const auto& p : {local(), sistema(), dados(), temp()})
      fs::create_directories(pathFromUtf8(p));
    // The lambdas read agora_ and rodando_ each time they are called, so a test can change either
    // after SetUp.
    ambiente_.agora = [this] { return agora_; };
    ambiente_.processos = [this] { return rodando_; };
  }

  std::string em(const std::string& relativo) const { return joinPath(raiz_.path(), relativo); }
  std::string local() const { return em("local"); }
  std::string sistema() const { return em("win"); }
  std::string dados() const { return em("data"); }
  std::string temp() const { return em("tmp"); }

  // A file of `bytes` bytes last modified `idade` before the injected now.
  void arquivo(const std::string& caminho, std::int64_t bytes, minutes idade = minutes(61)) {
    // Makes the file exactly `bytes` long. The default age of 61 minutes puts it just past the
    // one-hour limit for counting and deletion.
    fs::path p = pathFromUtf8(caminho);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, static_cast<std::uintmax_t>(bytes));
    fs::last_write_time(p, std::chrono::file_clock::from_sys(agora_ - idade));
  }
  // symlink_status does not follow links, so a link counts as existing even when its target is
  // gone. The error_code turns a missing path into false.
  static bool existe(const std::string& caminho) {
    std::error_code erro;
    return fs::exists(fs::symlink_status(pathFromUtf8(caminho), erro));
  }

  // Maps each category ID to its bytes and file count.
  std::map<std::string, Medida> medidas() {
    std::map<std::string, Medida> porId;
    for (const TamanhoLixo& t : medirLixo(ambiente_))
      porId[t.Pasta.ID] = {t.Bytes, t.Arquivos};
    return porId;
  }

  // The last line the log got, without its date.
  std::string ultimaLinhaDoLog() {
    // Closing the log flushes it before reading, and the log is then reopened for later writes.
    // substr(20) drops the 20-character date at the start of the line.
    closeLog();
    auto texto = readFile(log_);
    openLog(log_);
    if (!texto) return {};
    auto linhas = splitLines(*texto);
    while (!linhas.empty() && linhas.back().empty())
      linhas.pop_back();
    return linhas.empty() ? "" : linhas.back().substr(20);
  }

  testing::TempDir raiz_;
  testing::EnvVars vars_;
  std::chrono::system_clock::time_point agora_ =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  Processos rodando_;
  AmbienteLixo ambiente_;
  // Declared after raiz_ so the tree exists when em() builds this path.
  std::string log_ = em("zuvel.log");
};

// Chrome, Edge and Firefox profiles, shader, thumbnail and log folders, and what must not count.
class LimpezaArvore : public Limpeza {
protected:
  void SetUp() override {
    Limpeza::SetUp();
    // 3 MiB minus 200 bytes, so the total freed stays below 3 MiB and the log reports 2 MB.
    arquivo(em("tmp/velho.tmp"), 3 * 1048576 - 200);
    // Fifty-nine minutes old: younger than an hour, so neither measured nor deleted.
    arquivo(em("tmp/recente.tmp"), 1000, minutes(59));
    arquivo(em("tmp/sub/recente.tmp"), 1000, minutes(59));
    fs::create_directories(pathFromUtf8(em("tmp/vazia/mais")));
    arquivo(em("win/Temp/a.tmp"), 11);
    const std::string chrome = "local/Google/Chrome/User Data/";
    arquivo(em(chrome + "Profile 1/Cache/Cache_Data/f_1"), 10);
    arquivo(em(chrome + "Default/Code Cache/js/a/x"), 20);
    arquivo(em(chrome + "Default/History"), 1000);
    arquivo(em("local/Microsoft/Edge/User Data/Default/GPUCache/data_0"), 5);
    arquivo(em("local/Mozilla/Firefox/Profiles/abc.default/cache2/entries/E1"), 7);
    arquivo(em("local/NVIDIA/DXCache/s.bin"), 3);
    const std::string explorer = "local/Microsoft/Windows/Explorer/";
    arquivo(em(explorer + "thumbcache_256.db"), 50);
    arquivo(em(explorer + "iconcache_32.db"), 60);
    arquivo(em(explorer + "antigas/THUMBCACHE_idx.db"), 4);
    arquivo(em("win/Logs/CBS/CBS.log"), 70);
    arquivo(em("data/Microsoft/Windows/WER/ReportQueue/r1/Report.wer"), 9);
  }
};

// Each category needs its variable. Emptying LOCALAPPDATA and ProgramData drops navegadores,
// shaders and miniaturas, while logs remains under SystemRoot. Emptying SystemRoot too leaves only
// temp.
TEST_F(Limpeza, CategoriesFollowTheVariablesThatAreSet) {
  auto ids = [] {
    std::vector<std::string> lista;
    for (const pastaLixo& p : pastasLixo())
      lista.push_back(p.ID);
    return lista;
  };
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"temp", "navegadores", "shaders", "miniaturas", "logs"}));
  vars_.set("LOCALAPPDATA", "");
  vars_.set("ProgramData", "");
  EXPECT_EQ(ids(), (std::vector<std::string>{"temp", "logs"}));
  vars_.set("SystemRoot", "");
  EXPECT_EQ(ids(), (std::vector<std::string>{"temp"}));
}

// The byte count of 5,000,000,000 does not fit in 32 bits, so this checks that it survives into
// the JSON.
TEST_F(Limpeza, JsonHoldsTheCategoryAndItsMeasure) {
  TamanhoLixo t;
  t.Pasta = pastasLixo()[3];
  t.Bytes = 5000000000;
  t.Arquivos = 2;
  t.Aviso = "O Windows segura algumas miniaturas enquanto está aberto.";
  EXPECT_EQ(encodeJson(toJson(t)),
            R"({"id":"miniaturas","nome":"Cache de miniaturas","desc":"As miniaturas das fotos e )"
            R"(vídeos que o Windows guarda. Ele refaz quando você abrir as pastas.","icone":)"
            R"("imagem","bytes":5000000000,"arquivos":2,"aviso":"O Windows segura algumas )"
            R"(miniaturas enquanto está aberto."})");
  t.Aviso.clear();
  // An empty warning leaves the "aviso" key out entirely.
  EXPECT_FALSE(toJson(t).contains("aviso"));
}

// Default/Cache is created empty here, yet it is still listed. Within the "Cache" pattern,
// "Default" sorts before "Profile 1"; later patterns follow: Code Cache, then Edge, then Firefox.
TEST_F(LimpezaArvore, FoldersAreFoundInPatternOrderThenNameOrder) {
  fs::create_directories(pathFromUtf8(em("local/Google/Chrome/User Data/Default/Cache")));
  const pastaLixo navegadores = pastasLixo()[1];
  auto caminho = [this](std::initializer_list<std::string> partes) {
    std::string junto = raiz_.path();
    for (const std::string& parte : partes)
      junto = joinPath(junto, parte);
    return junto;
  };
  EXPECT_EQ(pastas(navegadores),
            (std::vector<std::string>{
                caminho({"local", "Google", "Chrome", "User Data", "Default", "Cache"}),
                caminho({"local", "Google", "Chrome", "User Data", "Profile 1", "Cache"}),
                caminho({"local", "Google", "Chrome", "User Data", "Default", "Code Cache"}),
                caminho({"local", "Microsoft", "Edge", "User Data", "Default", "GPUCache"}),
                caminho({"local", "Mozilla", "Firefox", "Profiles", "abc.default", "cache2"})}));
}

// Traced sums. temp is 3,145,528 + 11 over 2 files, with both recent files left out. navegadores
// is 10+20+5+7 = 42, with History not counted. miniaturas is 50+4 = 54: thumbcache_ files in any
// case, but not iconcache. logs is 70+9 = 79.
TEST_F(LimpezaArvore, MeasuresOnlyFilesOlderThanAnHour) {
  auto m = medidas();
  EXPECT_EQ(m["temp"], Medida(3 * 1048576 - 200 + 11, 2));
  EXPECT_EQ(m["navegadores"], Medida(42, 4));
  EXPECT_EQ(m["shaders"], Medida(3, 1));
  EXPECT_EQ(m["miniaturas"], Medida(54, 2));
  EXPECT_EQ(m["logs"], Medida(79, 2));
}

TEST_F(LimpezaArvore, CleansTheChosenCategoriesAndKeepsTheRest) {
  openLog(log_);
  // The unknown ID "xyz" frees nothing but still appears in the log line.
  Liberado liberado = limparLixo({"temp", "navegadores", "miniaturas", "xyz"}, ambiente_);
  EXPECT_EQ(liberado.bytes, 3 * 1048576 - 200 + 11 + 42 + 54);
  EXPECT_EQ(liberado.arquivos, 2 + 4 + 2);
  // 3,145,528+11+42+54 = 3,145,635 bytes, just under 3 × 1,048,576, so the log reports 2 MB.
  EXPECT_EQ(ultimaLinhaDoLog(), "limpeza [temp navegadores miniaturas xyz]: 8 arquivos, 2 MB");
  closeLog();

  // Files younger than an hour, and their folder, stay; empty folders go, the walked one stays.
  EXPECT_TRUE(existe(em("tmp/recente.tmp")));
  EXPECT_TRUE(existe(em("tmp/sub/recente.tmp")));
  EXPECT_FALSE(existe(em("tmp/velho.tmp")));
  EXPECT_FALSE(existe(em("tmp/vazia")));
  EXPECT_TRUE(existe(em("tmp")));
  EXPECT_FALSE(existe(em("win/Temp/a.tmp")));
  EXPECT_TRUE(existe(em("win/Temp")));
  // Browser caches: the files and the folders below the cache folders go, the cache folders and
  // everything else in the profile stay.
  const std::string chrome = "local/Google/Chrome/User Data/";
  EXPECT_FALSE(existe(em(chrome + "Profile 1/Cache/Cache_Data")));
  EXPECT_TRUE(existe(em(chrome + "Profile 1/Cache")));
  EXPECT_FALSE(existe(em(chrome + "Default/Code Cache/js")));
  EXPECT_TRUE(existe(em(chrome + "Default/Code Cache")));
  EXPECT_TRUE(existe(em(chrome + "Default/History")));
  EXPECT_FALSE(existe(em("local/Mozilla/Firefox/Profiles/abc.default/cache2/entries")));
  // Thumbnails: only thumbcache_ files, and no folder is removed even when emptied.
  const std::string explorer = "local/Microsoft/Windows/Explorer/";
  EXPECT_FALSE(existe(em(explorer + "thumbcache_256.db")));
  EXPECT_FALSE(existe(em(explorer + "antigas/THUMBCACHE_idx.db")));
  EXPECT_TRUE(existe(em(explorer + "antigas")));
  EXPECT_TRUE(existe(em(explorer + "iconcache_32.db")));
  // Categories not chosen are untouched.
  EXPECT_TRUE(existe(em("local/NVIDIA/DXCache/s.bin")));
  EXPECT_TRUE(existe(em("win/Logs/CBS/CBS.log")));

  // Cleaned categories now measure zero, and the category that was not chosen keeps its file.
  auto m = medidas();
  EXPECT_EQ(m["temp"], Medida(0, 0));
  EXPECT_EQ(m["navegadores"], Medida(0, 0));
  EXPECT_EQ(m["shaders"], Medida(3, 1));
}

TEST_F(LimpezaArvore, NoOrUnknownIdsDeleteNothing) {
  openLog(log_);
  // The empty list and the list with unknown or empty IDs both free nothing.
  for (const auto& ids : {std::vector<std::string>{}, std::vector<std::string>{"nada", ""}}) {
    Liberado liberado = limparLixo(ids, ambiente_);
    EXPECT_EQ(liberado.bytes, 0);
    EXPECT_EQ(liberado.arquivos, 0);
  }
  // Only the second call's line remains last; the empty ID shows as the trailing space before the
  // bracket.
  EXPECT_EQ(ultimaLinhaDoLog(), "limpeza [nada ]: 0 arquivos, 0 MB");
  closeLog();
  EXPECT_EQ(medidas()["temp"], Medida(3 * 1048576 - 200 + 11, 2));
  // Even the empty folder survives, so no walk ran at all.
  EXPECT_TRUE(existe(em("tmp/vazia/mais")));
}

// With no files in the tree, every category measures zero instead of failing.
TEST_F(Limpeza, MissingFoldersMeasureZero) {
  for (const TamanhoLixo& t : medirLixo(ambiente_)) {
    EXPECT_EQ(t.Bytes, 0) << t.Pasta.ID;
    EXPECT_EQ(t.Arquivos, 0) << t.Pasta.ID;
  }
}

// The traced cases show that browsers appear in a fixed order, not the order they run in, and
// without ".exe". Other programs add nothing. The miniaturas warning does not depend on what is
// running.
TEST_F(Limpeza, WarningsNameRunningProgramsInTheCategoryOrder) {
  struct Caso {
    std::vector<std::string> rodando;
    std::string navegadores;
  };
  const std::string sufixo = " aberto. Alguns arquivos podem não ser liberados.";
  for (const Caso& c : std::vector<Caso>{
           {{}, ""},
           {{"explorer.exe", "notepad.exe"}, ""},
           {{"msedge.exe", "chrome.exe"}, "chrome, msedge" + sufixo},
           {{"brave.exe", "firefox.exe", "chrome.exe"}, "chrome, firefox, brave" + sufixo}}) {
    rodando_ = {};
    // PIDs are numbered from 1, one per running name.
    for (std::uint32_t pid = 1; const auto& nome : c.rodando)
      rodando_.porNome[nome] = pid++;
    std::map<std::string, std::string> avisos;
    for (const TamanhoLixo& t : medirLixo(ambiente_))
      avisos[t.Pasta.ID] = t.Aviso;
    EXPECT_EQ(avisos["navegadores"], c.navegadores);
    EXPECT_EQ(avisos["miniaturas"], "O Windows segura algumas miniaturas enquanto está aberto.");
    EXPECT_EQ(avisos["temp"], "");
    EXPECT_EQ(avisos["shaders"], "");
  }
}

// Links to a folder outside every category, planted as an entry inside a category folder, as a
// pattern's match, and as the temporary folder itself: nothing outside is counted or deleted.
TEST_F(Limpeza, LinksAreNeverFollowed) {
  arquivo(em("fora/velho.txt"), 123);
  arquivo(em("fora/Cache/velho.bin"), 456);
  // The link sits inside the temporary folder, pointing outside every category.
  if (!testing::makeDirLink(em("fora"), em("tmp/link")))
    GTEST_SKIP() << "this system cannot make a link to a folder";
  // A profile that is a link (the "*" of a pattern), and a cache folder that is one.
  fs::create_directories(pathFromUtf8(em("local/Google/Chrome/User Data")));
  fs::create_directories(pathFromUtf8(em("local/Microsoft/Edge/User Data/Default")));
  ASSERT_TRUE(testing::makeDirLink(em("fora"), em("local/Google/Chrome/User Data/Perfil")));
  ASSERT_TRUE(testing::makeDirLink(em("fora/Cache"),
                                   em("local/Microsoft/Edge/User Data/Default/GPUCache")));
  arquivo(em("tmp/proprio.tmp"), 1);

  auto m = medidas();
  // Only proprio.tmp is counted: nothing behind the link is measured, and the link itself is not
  // counted as a file.
  EXPECT_EQ(m["temp"], Medida(1, 1));
  EXPECT_EQ(m["navegadores"], Medida(0, 0));
  // Neither the linked profile Perfil nor the linked GPUCache folder is offered as a cache folder.
  EXPECT_TRUE(pastas(pastasLixo()[1]).empty());
  Liberado liberado = limparLixo({"temp", "navegadores"}, ambiente_);
  EXPECT_EQ(liberado.arquivos, 1);
  EXPECT_TRUE(existe(em("fora/velho.txt")));
  EXPECT_TRUE(existe(em("fora/Cache/velho.bin")));
  // Cleaning removes neither the link nor anything behind it.
  EXPECT_TRUE(existe(em("tmp/link")));

  // The temporary folder itself a link.
  ASSERT_TRUE(testing::makeDirLink(em("fora"), em("tmplink")));
  // With TMP itself a link, the temp category measures nothing and deletes nothing.
  vars_.set("TMP", em("tmplink"));
  EXPECT_EQ(medidas()["temp"], Medida(0, 0));
  limparLixo({"temp"}, ambiente_);
  EXPECT_TRUE(existe(em("fora/velho.txt")));
}

// A file that vanishes between the listing and its deletion is skipped; the next still goes.
TEST_F(Limpeza, VanishedFilesAreSkipped) {
  arquivo(em("tmp/a"), 1);
  arquivo(em("tmp/b"), 1);
  // The listing is taken when the folder is opened, so it still names "a" after the file is
  // removed.
  auto pasta = PastaAberta::abrir(temp(), false);
  ASSERT_TRUE(pasta);
  ASSERT_EQ(pasta->entradas().size(), 2u);
  fs::remove(pathFromUtf8(em("tmp/a")));
  // The vanished file reports failure, and the later delete of "b" still works.
  EXPECT_FALSE(pasta->apagarArquivo("a"));
  EXPECT_TRUE(pasta->apagarArquivo("b"));
  EXPECT_FALSE(existe(em("tmp/b")));
  // sub() on a name that does not exist yields an empty result.
  EXPECT_FALSE(pasta->sub("sumiu"));
}

} // namespace
} // namespace rivanto
