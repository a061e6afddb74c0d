// Builds of rivanto that differ only in the version they report, and finding the process that
// runs a given file, for the self-update tests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/filestore.h"
#include "integration/rivanto_process.h"
#include "support/wait.h"

namespace rivanto::testing {

inline const std::string marcador = "rivanto-versao=0.9.7;";

// A whole file, however large (the test builds carry their debugging information).
inline std::string conteudo(const std::string& path) {
  return readFile(path, std::size_t{1} << 30).value_or("");
}

// The build with only its version marker changed (wherever the file holds it: the debugging
// information keeps a copy): the program reports that version.
inline std::string buildComVersao(const std::string& versao) {
  std::string bytes = conteudo(RIVANTO_BIN);
  std::string novo = "rivanto-versao=" + versao + ";";
  EXPECT_EQ(novo.size(), marcador.size());
  int trocas = 0;
  for (std::size_t at; (at = bytes.find(marcador)) != std::string::npos; ++trocas)
    bytes.replace(at, marcador.size(), novo);
  EXPECT_GT(trocas, 0) << "the build carries its version marker";
  return bytes;
}

// The pid of the process running the file, if any.
inline std::optional<pid_t> processoDe(const std::string& exe) {
  std::optional<pid_t> achado;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::string nome = e.path().filename().string();
    if (nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path() / "exe", ec) == std::filesystem::path(exe))
      achado = std::stoi(nome);
  }
  return achado;
}

inline std::vector<std::string> argumentosDe(pid_t pid) {
  std::string texto = readText("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = texto.find('\0', start)) != std::string::npos; start = at + 1)
    out.push_back(texto.substr(start, at - start));
  return out;
}

// The last interface address a log names ("" when none).
inline std::string ultimaInterface(const std::string& log) {
  auto at = log.rfind(" interface em ");
  if (at == std::string::npos) return "";
  at += 14;
  return log.substr(at, log.find('\n', at) - at);
}

// Asks the program serving at the address to end, and waits until nothing runs the file.
inline void encerrar(const std::string& url, const std::string& exe) {
  if (url.empty() || !processoDe(exe)) return;
  std::string endereco = url.substr(7, url.find('/', 7) - 7);
  httpRequest(endereco, "POST", "/api/quit", {{"X-Zuvel-Token", url.substr(url.find("?t=") + 3)}},
              "");
  waitFor([&] { return !processoDe(exe); });
}

} // namespace rivanto::testing
