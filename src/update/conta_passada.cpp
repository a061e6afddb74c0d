// A sign-in the user did not ask to be remembered lives only in memory: it is handed to the new
// version through a short-lived file so an update does not sign the user out.
#include <filesystem>

#include "account/conta.h"
#include "base/datadir.h"
#include "base/filestore.h"
#include "update/instalar.h"

namespace rivanto {

namespace {

constexpr auto validade = std::chrono::seconds(180);

} // namespace

std::string arquivoContaAtualizacao() {
  return dataFile("conta-atualizacao.json");
}

void passarConta() {
  ContaLocal conta = lerConta();
  if (conta.token.empty() || lembrando()) return;
  Json passada = {{"conta", contaParaArquivo(conta)},
                  {"em", rfc3339(std::chrono::system_clock::now())}};
  (void)writeFileAtomic(arquivoContaAtualizacao(), encodeJson(passada));
}

void retomarContaDaAtualizacao() {
  std::string arquivo = arquivoContaAtualizacao();
  auto texto = readFile(arquivo, 1 << 20);
  if (!texto) return;
  std::error_code ignored;
  std::filesystem::remove(pathFromUtf8(arquivo), ignored);
  Json passada = decodeLenient(*texto);
  if (!passada.is_object() || !passada.contains("conta")) return;
  ContaLocal conta = contaDoArquivo(passada["conta"]);
  std::string em;
  readMember(passada, "em", em);
  auto quando = parseRfc3339(em);
  auto agora = std::chrono::system_clock::now();
  if (conta.token.empty() || !quando || *quando > agora || agora - *quando > validade) return;
  gravarConta(conta.token, conta.email, false);
}

} // namespace rivanto
