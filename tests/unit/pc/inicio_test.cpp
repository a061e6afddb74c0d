// The start-up programs' flags, IDs and Startup folders, and the program's own start-up task as
// the scheduled-task tool receives it.
#include "pc/inicio.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "support/env_var.h"
#include "support/fake_rodar.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

using testing::saiu;

// Traced cases: no value, an empty value, 4 bytes starting 0x02 and the single byte 0x06 are on;
// the single byte 0x07 and 4 bytes starting 0x03 are off.
TEST(Inicio, FlagsOfStartupApproved) {
  struct Caso {
    std::optional<std::string> valor;
    bool ligado;
  };
  for (const Caso& c : std::vector<Caso>{{std::nullopt, true},
                                         {std::string(), true},
                                         {std::string("\x02\0\0\0", 4), true},
                                         {std::string("\x06", 1), true},
                                         {std::string("\x07", 1), false},
                                         {std::string("\x03\0\0\0", 4), false}})
    EXPECT_EQ(flagLigado(c.valor), c.ligado) << (c.valor ? c.valor->size() : 99);

  // Switched on, the flag is 12 bytes with 0x02 first and zeros after it, so the time passed is
  // ignored. Switched off, it starts with 0x03 and bytes 4–11 hold that time least significant
  // byte first.
  EXPECT_EQ(flagInicio(true, 0x0102030405060708), std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(flagInicio(false, 0x0102030405060708),
            std::string("\x03\0\0\0\x08\x07\x06\x05\x04\x03\x02\x01", 12));
}

// An ID is "source|entry": the part before the first bar picks the source, and the rest is the
// entry name.
TEST(Inicio, IDsNameASourceAndAnEntry) {
  auto usuario = entradaDoID("usuario|Discord");
  ASSERT_TRUE(usuario);
  EXPECT_EQ(usuario->first.run, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(usuario->second, "Discord");
  auto pasta = entradaDoID("pasta-todos|a|b.lnk"); // split at the first bar only
  ASSERT_TRUE(pasta);
  EXPECT_EQ(pasta->first.rAprov, "HKLM");
  EXPECT_EQ(pasta->second, "a|b.lnk");
  // The rejected IDs have no bar, an empty entry, an unknown source, an empty source, or are
  // empty. mudarInicio rejects the same IDs with "programa desconhecido".
  for (const char* id : {"usuarioDiscord", "usuario|", "outro|Discord", "|Discord", ""}) {
    EXPECT_FALSE(entradaDoID(id)) << id;
    EXPECT_EQ(mudarInicio(id, false).error().mensagem, "programa desconhecido") << id;
  }
}

TEST(Inicio, StartupFolderEntries) {
  testing::TempDir appdata;
  testing::EnvVars vars;
  vars.set("APPDATA", appdata.path());
  // Index 3 of fontesInicio() is the folder source; the assertion guards that position.
  FonteInicio fonte = fontesInicio()[3];
  ASSERT_EQ(fonte.onde, "pasta");
  // The folder as this system spells it (the sources join with Windows' separator).
  fonte.pasta = joinPath(appdata.path(), "Startup");
  auto pasta = pathFromUtf8(fonte.pasta);
  std::filesystem::create_directories(pasta / "sub");
  // .lnk names in two cases, desktop.ini in two cases, an .exe, and a subfolder.
  for (const char* nome : {"Discord.lnk", "Steam.LNK", "desktop.ini", "Desktop.INI", "app.exe"})
    std::ofstream(pasta / nome) << "x";

  // The predicate decides each entry's Ligado by file name, so app.exe comes out switched off.
  auto programas =
      programasDaPasta(fonte, [](const std::string& nome) { return nome != "app.exe"; });
  // Three entries survive: both desktop.ini spellings and the subfolder are left out. The ".lnk"
  // suffix is dropped from "Discord.lnk" for the name, but "Steam.LNK" keeps its whole name.
  ASSERT_EQ(programas.size(), 3u);
  EXPECT_EQ(toJson(programas[0]), (Json{{"id", "pasta|Discord.lnk"},
                                        {"nome", "Discord"},
                                        {"comando", fonte.pasta + "\\Discord.lnk"},
                                        {"onde", "pasta"},
                                        {"ligado", true}}));
  EXPECT_EQ(programas[1].Nome, "Steam.LNK");
  EXPECT_EQ(programas[2].ID, "pasta|app.exe");
  EXPECT_FALSE(programas[2].Ligado);
  // A folder that does not exist yields an empty list rather than an error.
  fonte.pasta = joinPath(appdata.path(), "nenhuma");
  EXPECT_TRUE(programasDaPasta(fonte, [](const std::string&) { return true; }).empty());
}

TEST(Inicio, TheStartupTaskCommands) {
  testing::FakeRodar fake;
  // respostas maps an exact command line to its output. With both flags set, the command carries
  // "--inicio --minimizado" after the quoted path.
  fake.respostas["schtasks /Create /TN Rivanto /TR \"C:\\Program Files\\Rivanto\\Rivanto.exe\" "
                 "--inicio --minimizado /SC ONLOGON /RL HIGHEST /DELAY 0000:10 /F"] = saiu("ok");
  ASSERT_TRUE(
      criarTarefaInicio(fake.rodar(), "C:\\Program Files\\Rivanto\\Rivanto.exe", true, true));
  // The first command sent removes the task named "ZU VEL" before the new task is created.
  EXPECT_EQ(fake.recebidas.front(), "schtasks /Delete /TN ZU VEL /F");

  fake.recebidas.clear();
  // No answer is registered for this command, so it prints nothing and the create fails with "sem
  // resposta".
  auto falhou = criarTarefaInicio(fake.rodar(), "C:\\R.exe", true, false);
  ASSERT_FALSE(falhou);
  EXPECT_EQ(falhou.error().mensagem,
            "não consegui criar o início com o Windows: sem resposta"); // the fake printed nothing
  EXPECT_EQ(fake.recebidas.back(), "schtasks /Create /TN Rivanto /TR \"C:\\R.exe\" --inicio /SC "
                                   "ONLOGON /RL HIGHEST /DELAY 0000:10 /F");
  // With exit code 1, the message takes the first non-blank line of the output, with its leading
  // spaces trimmed.
  fake.respostas["schtasks /Create /TN Rivanto /TR \"C:\\R.exe\" --inicio /SC ONLOGON /RL HIGHEST "
                 "/DELAY 0000:10 /F"] = saiu("\r\n  ERRO: Acesso negado.\r\nmais\r\n", 1);
  EXPECT_EQ(criarTarefaInicio(fake.rodar(), "C:\\R.exe", true, false).error().mensagem,
            "não consegui criar o início com o Windows: ERRO: Acesso negado.");

  fake.recebidas.clear();
  // Switching off sends only deletes: first "ZU VEL", then "Rivanto".
  ASSERT_TRUE(criarTarefaInicio(fake.rodar(), "C:\\R.exe", false, false));
  EXPECT_EQ(fake.recebidas, (std::vector<std::string>{"schtasks /Delete /TN ZU VEL /F",
                                                      "schtasks /Delete /TN Rivanto /F"}));

  // Only the old task: the program still starts with Windows.
  EXPECT_FALSE(tarefaInicioExiste(fake.rodar()));
  // A Query that answers for "ZU VEL" alone is enough to report the task as existing.
  fake.respostas["schtasks /Query /TN ZU VEL"] = saiu("ZU VEL  Pronto");
  EXPECT_TRUE(tarefaInicioExiste(fake.rodar()));
}

} // namespace
} // namespace rivanto
