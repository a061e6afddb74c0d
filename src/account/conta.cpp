/*
 * Holds the signed-in account for the whole process behind one mutex. It is read from conta.json
 * on first use, and that file is written only when there is a token and the user asked to be
 * remembered.
 */
#include "account/conta.h"

#include <filesystem>
#include <mutex>

#include "base/datadir.h"
#include "base/filestore.h"
#include "base/segredo.h"

namespace rivanto {

namespace {

std::mutex contaMu;
ContaLocal held;
// Once lida is set, lerConta answers from held. Every function except lembrando holds contaMu
// while touching held or lida.
bool lida = false;

} // namespace

std::string arquivoConta() {
  return dataFile("conta.json");
}

Json contaParaArquivo(const ContaLocal& conta) {
  Json j = Json::object();
  if (!conta.token.empty()) {
    auto selado = selarSegredo(conta.token);
    // If sealing fails, "token" is left out, and gravarConta then skips the write.
    if (selado) j["token"] = *selado;
  }
  if (!conta.email.empty()) j["email"] = conta.email;
  return j;
}

ContaLocal contaDoArquivo(const Json& json) {
  ContaLocal conta;
  std::string selado;
  // Without a token the email is ignored too, so the result reads as signed out.
  if (!json.is_object() || !readMember(json, "token", selado) || selado.empty()) return conta;
  auto token = abrirSegredo(selado);
  if (!token) return conta;
  conta.token = *token;
  readMember(json, "email", conta.email);
  return conta;
}

ContaLocal lerConta() {
  std::lock_guard lock(contaMu);
  if (!lida) {
    // Set before reading, so a missing or bad file is not read again on every call.
    lida = true;
    if (auto texto = readFile(arquivoConta(), 1 << 20))
      held = contaDoArquivo(decodeLenient(*texto));
  }
  return held;
}

void gravarConta(const std::string& token, const std::string& email, bool lembrar) {
  std::lock_guard lock(contaMu);
  lida = true;
  held = ContaLocal{token, email};
  if (!token.empty() && lembrar) {
    Json j = contaParaArquivo(held);
    if (j.contains("token")) (void)writeFileAtomic(arquivoConta(), encodeJson(j));
    return;
  }
  std::error_code ignored;
  // Any error, such as the file already being absent, is ignored.
  std::filesystem::remove(pathFromUtf8(arquivoConta()), ignored);
}

void esquecerContaLida() {
  std::lock_guard lock(contaMu);
  held = {};
  lida = false;
}

bool lembrando() {
  return fileExists(arquivoConta());
}

} // namespace rivanto
