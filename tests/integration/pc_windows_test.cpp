// The PC pages' routes of the real Rivanto.exe in the suite's Brazilian Wine prefix: the cleaner,
// boost tweaks in the registry, startup programs, the start-up task and the DNS switch, with the
// system's tools replaced by the console stand-in (console_fake.cpp) the suite installs.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/json.h"
#include "base/text.h"
#include "integration/rivanto_process.h"
#include "support/temp_dir.h"

namespace rivanto::testing {
namespace {

// A value of the 64-bit registry as the program left it; nothing when it is absent.
std::optional<std::vector<BYTE>> registryValue(HKEY root, const std::string& key,
                                               const std::string& name) {
  // Reads in two calls: the first, with no buffer, only asks for the size; the second fills a
  // buffer of that size. Any failure, an absent value included, gives nullopt.
  DWORD size = 0;
  // RRF_RT_ANY accepts any value type, and RRF_SUBKEY_WOW6464KEY reads the 64-bit view of the key.
  DWORD flags = RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY;
  if (RegGetValueW(root, toWide(key).c_str(), toWide(name).c_str(), flags, nullptr, nullptr,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<BYTE> data(size);
  if (RegGetValueW(root, toWide(key).c_str(), toWide(name).c_str(), flags, nullptr, data.data(),
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Keeps only the bytes the second call actually wrote.
  data.resize(size);
  return data;
}

std::optional<std::string> registryText(HKEY root, const std::string& key,
                                        const std::string& name) {
  auto data = registryValue(root, key, name);
  if (!data) return std::nullopt;
  // Reads the bytes as UTF-16 and drops the terminating NULs stored with REG_SZ text before
  // converting to UTF-8.
  std::wstring text(reinterpret_cast<const wchar_t*>(data->data()), data->size() / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0')
    text.pop_back();
  return fromWide(text);
}

void setRegistryText(HKEY root, const std::string& key, const std::string& name,
                     const std::string& value) {
  std::wstring wide = toWide(value);
  // The size is in bytes and includes the terminating NUL.
  ASSERT_EQ(RegSetKeyValueW(root, toWide(key).c_str(), toWide(name).c_str(), REG_SZ, wide.c_str(),
                            static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// Answers for the console stand-in: each entry is a command-line key (see console_fake.cpp) and
// the bytes to print; a non-zero code makes it fail.
struct Answer {
  // The key selects which command line gets this answer, the output is printed as given, and a
  // non-zero code makes the call fail.
  std::string key, output;
  int code = 0;
};
// Answer i is written as files numbered i+1 (".out" and ".code"), and line i+1 of keys.txt holds
// its key. keys.txt is written last, after every file it names. A later call rewrites these files
// over the earlier ones, even while the process is running.
void writeAnswers(const std::string& folder, const std::vector<Answer>& answers) {
  std::string keys;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    keys += answers[i].key + "\n";
    std::string n = joinPath(folder, std::to_string(i + 1));
    ASSERT_TRUE(writeFileAtomic(n + ".out", answers[i].output));
    ASSERT_TRUE(writeFileAtomic(n + ".code", std::to_string(answers[i].code)));
  }
  ASSERT_TRUE(writeFileAtomic(joinPath(folder, "keys.txt"), keys));
}

// A user folder with accents: the program lists it through the Windows API (names come back in
// UTF-16 and are turned into UTF-8), measures what is old enough and deletes exactly that.
TEST(PcWindows, TheCleanerWorksInAUserFolderWithAccents) {
  TempDir data, base;
  namespace fs = std::filesystem;
  // Every accented part goes through pathFromUtf8, so the folders on disk carry the real
  // characters.
  fs::path local = pathFromUtf8(base.path()) / pathFromUtf8("Usuário João") / "AppData" / "Local";
  fs::path shaders = local / "D3DSCache" / pathFromUtf8("jogo de ação");
  fs::create_directories(shaders);
  fs::path old = shaders / pathFromUtf8("sombreação.bin");
  std::ofstream(old, std::ios::binary) << std::string(3000, 'x');
  std::ofstream(shaders / "novo.bin", std::ios::binary) << std::string(500, 'x');
  fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(2));

  // LOCALAPPDATA points at the accented folder, so the cleaner has to walk it through its own name
  // conversion.
  RivantoProcess rivanto(data.path(), {{"LOCALAPPDATA", pathToUtf8(local)}});
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  auto shaderCategory = [](const Json& reply) {
    for (const Json& p : reply["pastas"])
      if (p["id"] == "shaders") return p;
    return Json();
  };
  Json measured = Json::parse(rivanto.get("/api/limpeza").body);
  // Only the file set two hours back is measured: 3000 bytes, one file.
  EXPECT_EQ(shaderCategory(measured)["bytes"], 3000) << measured.dump();
  EXPECT_EQ(shaderCategory(measured)["arquivos"], 1);

  Reply cleaned = rivanto.post("/api/limpeza", R"({"ids":["shaders"]})");
  ASSERT_EQ(cleaned.status, 200) << cleaned.body;
  Json r = Json::parse(cleaned.body);
  EXPECT_EQ(r["livre"], 3000);
  EXPECT_EQ(r["apagados"], 1);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(shaders / "novo.bin"));
}

// This test writes the real HKEY_CURRENT_USER, so it first sets known values that the undo can be
// checked against.
TEST(PcWindows, ABoostTweakChangesTheRegistryAndItsUndoPutsItBack) {
  const std::string mouse = "Control Panel\\Mouse";
  setRegistryText(HKEY_CURRENT_USER, mouse, "MouseSpeed", "1");
  setRegistryText(HKEY_CURRENT_USER, mouse, "MouseThreshold1", "6");
  TempDir data;
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started()) << rivanto.output();

  Reply on = rivanto.post("/api/boost", R"({"acao":"um","id":"mouse","ligar":true})");
  ASSERT_EQ(on.status, 200) << on.body;
  EXPECT_TRUE(Json::parse(on.body)["erros"].is_null()) << on.body;
  // Turning the tweak on writes "0" to both values and records "mouse" in boost.json.
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, mouse, "MouseSpeed"), "0");
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, mouse, "MouseThreshold1"), "0");
  EXPECT_NE(readText(joinPath(joinPath(data.path(), "ZUVEL"), "boost.json")).find("\"mouse\""),
            std::string::npos);

  Reply off = rivanto.post("/api/boost", R"({"acao":"um","id":"mouse","ligar":false})");
  ASSERT_EQ(off.status, 200) << off.body;
  // Turning it off brings back exactly the values seeded before the program started, so they were
  // saved when the tweak was applied.
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, mouse, "MouseSpeed"), "1");
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, mouse, "MouseThreshold1"), "6");

  // Memory: the figures come from the system, and trimming the others' memory runs.
  Json ram = Json::parse(rivanto.get("/api/ram").body);
  EXPECT_GT(ram["ramTotalGB"].get<double>(), 0) << ram.dump();
  // On Windows the trimming action answers 200, where Linux refuses it.
  EXPECT_EQ(rivanto.post("/api/ram", "{}").status, 200);
}

TEST(PcWindows, AStartupProgramIsListedAndSwitchedOffAndOnAgain) {
  const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::string approved =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
  const std::string name = "Jogo de Ação";
  const std::string command = "\"C:\\Jogos\\Ação\\jogo.exe\" --bandeja";
  setRegistryText(HKEY_CURRENT_USER, run, name, command);
  TempDir data;
  RivantoProcess rivanto(data.path());
  ASSERT_TRUE(rivanto.started()) << rivanto.output();
  // Startup entries from the user's Run key come with the id "usuario|" plus the value's name.
  auto entry = [&](const Json& reply) {
    for (const Json& p : reply["programas"])
      if (p["id"] == "usuario|" + name) return p;
    return Json();
  };

  Json listed = Json::parse(rivanto.get("/api/inicio").body);
  EXPECT_EQ(entry(listed)["comando"], command) << listed.dump();
  EXPECT_EQ(entry(listed)["ligado"], true);

  Reply off = rivanto.post("/api/inicio", Json{{"id", "usuario|" + name}, {"ligar", false}}.dump());
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(entry(Json::parse(off.body))["ligado"], false);
  // Switching off writes a 12-byte value under StartupApproved\Run, with 3 as its first byte;
  // switching on sets that byte to 2.
  auto flag = registryValue(HKEY_CURRENT_USER, approved, name);
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag->size(), 12u);
  EXPECT_EQ((*flag)[0], 3);
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, run, name), command); // the entry itself stays

  Reply on = rivanto.post("/api/inicio", Json{{"id", "usuario|" + name}, {"ligar", true}}.dump());
  EXPECT_EQ(entry(Json::parse(on.body))["ligado"], true);
  EXPECT_EQ((*registryValue(HKEY_CURRENT_USER, approved, name))[0], 2);

  // Removes both values the test left in the real registry; the results of these calls are not
  // checked.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, toWide(run).c_str(), toWide(name).c_str());
  RegDeleteKeyValueW(HKEY_CURRENT_USER, toWide(approved).c_str(), toWide(name).c_str());
}

// schtasks, like every console tool of a Brazilian Windows, answers into a pipe in the console's
// code page (850); its reason reaches the page in UTF-8, accents whole.
TEST(PcWindows, TheStartUpTaskIsCreatedForThisExecutableAndAFailureSaysWhyInPortuguese) {
  TempDir data, answers, logs;
  std::string toolLog = joinPath(logs.path(), "ferramentas.log");
  // The key gives each argument in brackets, as the tool log records them, and ends in * so it
  // covers the rest of the arguments.
  const std::string create = "schtasks [/Create] [/TN] [Rivanto]*";
  // Code 1 makes the create fail, with its reason printed in the console's code page.
  writeAnswers(answers.path(),
               {{create, "ERRO: Acesso negado. O usu\xA0rio n\xC6o tem permiss\xC6o.\r\n", 1}});
  RivantoProcess rivanto(data.path(),
                         {{"FAKE_CONSOLE_LOG", toolLog}, {"FAKE_CONSOLE_ANSWERS", answers.path()}});
  ASSERT_TRUE(rivanto.started()) << rivanto.output();

  // The settings page names the Windows user the program runs for.
  EXPECT_EQ(Json::parse(rivanto.get("/api/config").body)["usuario"], getEnv("USERNAME"));

  Reply refused = rivanto.post("/api/config", R"({"iniciarWindows":true})");
  EXPECT_EQ(refused.status, 400);
  // The tool's reason follows the program's own prefix in UTF-8, with the trailing CR LF removed.
  EXPECT_EQ(Json::parse(refused.body)["error"],
            "não consegui criar o início com o Windows: ERRO: Acesso negado. O usuário não tem "
            "permissão.")
      << refused.body;

  // New answers for the running process: the create now succeeds (code 0), and a query for the
  // task is answered as well, after which the reply reports iniciarWindows true.
  writeAnswers(answers.path(), {{create, "\xD2XITO: a tarefa agendada \"Rivanto\" foi criada.\r\n"},
                                {"schtasks [/Query] [/TN] [Rivanto]", "Rivanto\r\n"}});
  Reply created = rivanto.post("/api/config", R"({"iniciarWindows":true})");
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(Json::parse(created.body)["iniciarWindows"], true) << created.body;
  std::string log = readText(toolLog);
  // The task runs this very executable, quoted, with --inicio, at logon and at the highest run
  // level.
  EXPECT_NE(log.find("schtasks [/Create] [/TN] [Rivanto] [/TR] [\"" + programPath() +
                     "\" --inicio] [/SC] [ONLOGON] [/RL] [HIGHEST]"),
            std::string::npos)
      << log;
}

TEST(PcWindows, TheDnsOfTheMainAdapterIsSwitchedAndPutBack) {
  TempDir data, answers, logs;
  std::string toolLog = joinPath(logs.path(), "ferramentas.log");
  const std::string ps =
      "powershell [-NoProfile] [-NonInteractive] [-ExecutionPolicy] [Bypass] [-Command] ";
  // PowerShell's own output into a pipe is in the console's code page too: "Conexão".
  const std::string adapter = R"({"indice":7,"guid":"{6B29FC40-CA47-1067-B31D-00DD010662DA}",)"
                              "\"nome\":\"Conex\xC6o Ethernet\",\"dns\":[\"192.168.0.1\"]}\r\n";
  // The route query answers with the adapter as JSON; its index 7 must come back in the DNS
  // commands.
  writeAnswers(answers.path(), {{ps + "[$r = Get-NetRoute*", adapter},
                                {ps + "[Set-DnsClientServerAddress*", "ok\r\n"}});
  RivantoProcess rivanto(data.path(),
                         {{"FAKE_CONSOLE_LOG", toolLog}, {"FAKE_CONSOLE_ANSWERS", answers.path()}});
  ASSERT_TRUE(rivanto.started()) << rivanto.output();

  Json shown = Json::parse(rivanto.get("/api/dns").body);
  // The name, sent in the console's code page, arrives decoded.
  EXPECT_EQ(shown["placa"]["nome"], "Conexão Ethernet") << shown.dump();
  EXPECT_EQ(shown["trocado"], false);

  Reply used = rivanto.post("/api/dns", R"({"acao":"usar","ips":["1.1.1.1","1.0.0.1"]})");
  ASSERT_EQ(used.status, 200) << used.body;
  EXPECT_EQ(Json::parse(used.body)["trocado"], true);
  // Both servers are set in the order given, then the DNS cache is cleared, and the command prints
  // 'ok'.
  EXPECT_NE(readText(toolLog).find("[Set-DnsClientServerAddress -InterfaceIndex 7 -ServerAddresses "
                                   "('1.1.1.1','1.0.0.1') -ErrorAction Stop; Clear-DnsClientCache; "
                                   "'ok']"),
            std::string::npos)
      << readText(toolLog);
  std::string config = readText(joinPath(joinPath(data.path(), "ZUVEL"), "config.json"));
  // The switched adapter is written to config.json under its decoded name.
  EXPECT_NE(config.find("Conexão Ethernet"), std::string::npos) << config;

  Reply back = rivanto.post("/api/dns", R"({"acao":"voltar"})");
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(Json::parse(back.body)["trocado"], false);
  // Putting it back resets the addresses on the same index 7 instead of writing the old list.
  EXPECT_NE(readText(toolLog).find("[Set-DnsClientServerAddress -InterfaceIndex 7 "
                                   "-ResetServerAddresses -ErrorAction Stop;"),
            std::string::npos)
      << readText(toolLog);
}

} // namespace
} // namespace rivanto::testing
