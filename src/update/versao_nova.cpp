/*
 * Converts a published version to and from JSON, compares version strings numerically, and locates
 * the update folder, its downloaded executables, the refused-digest list and file digests. Every
 * path helper goes through pastaAtualizacao, which restricts the folder to its owner before any
 * path inside it is returned, so a failure there yields no path.
 */
#include "update/versao_nova.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "base/crypto.h"
#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"

namespace rivanto {

Json toJson(const VersaoNova& v) {
  Json j = {{"versao", v.Versao}, {"url", v.URL}, {"sha256", v.Sha256}, {"tamanho", v.Tamanho}};
  // Empty notes are left out of the JSON.
  if (!v.Notas.empty()) j["notas"] = v.Notas;
  return j;
}

bool readJson(const Json& value, VersaoNova& out) {
  // Any object is accepted whatever its members hold; procurarAtualizacao checks the fields
  // afterwards.
  if (!value.is_object()) return false;
  readMember(value, "versao", out.Versao);
  readMember(value, "url", out.URL);
  readMember(value, "sha256", out.Sha256);
  readMember(value, "tamanho", out.Tamanho);
  readMember(value, "notas", out.Notas);
  return true;
}

namespace {

// Splits on every dot, so "1.10.3" gives [1, 10, 3], "2.x" gives [2, 0] and "" gives [0]. Parts
// longer than 18 digits count as 0, which keeps n within int64.
std::vector<std::int64_t> partes(const std::string& versao) {
  std::vector<std::int64_t> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = versao.find('.', start);
    std::string parte = versao.substr(start, dot == std::string::npos ? dot : dot - start);
    std::int64_t n = 0;
    bool numero = !parte.empty() && parte.size() <= 18;
    for (char c : parte) {
      if (c < '0' || c > '9') {
        numero = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    out.push_back(numero ? n : 0);
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

} // namespace

bool versaoMaior(const std::string& a, const std::string& b) {
  std::vector<std::int64_t> pa = partes(a), pb = partes(b);
  // Missing trailing parts count as 0, so "1.2" and "1.2.0" are equal and neither is greater,
  // while "1.10" beats "1.9" because 10 > 9.
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    std::int64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

Result<std::string> pastaAtualizacao() {
  std::string pasta = dataFile("atualizacao");
  if (auto ok = restrictToOwner(pasta); !ok) return std::unexpected(ok.error());
  return pasta;
}

Result<std::string> arquivoBaixado(const VersaoNova& v) {
  auto pasta = pastaAtualizacao();
  if (!pasta) return pasta;
  return joinPath(*pasta, "Rivanto-" + v.Versao + ".exe");
}

std::set<std::string> recusadas() {
  std::set<std::string> out;
  auto pasta = pastaAtualizacao();
  if (!pasta) return out;
  // The file is read with a 1 MiB cap. It is a JSON object mapping each digest to a flag, and only
  // digests mapped to true count as refused.
  auto texto = readFile(joinPath(*pasta, "recusadas.json"), 1 << 20);
  if (!texto) return out;
  std::map<std::string, bool> lidas;
  readJson(decodeLenient(*texto), lidas);
  for (const auto& [sha, recusada] : lidas)
    if (recusada) out.insert(sha);
  return out;
}

std::string shaDoArquivo(const std::string& path) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  if (!in) return "";
  Sha256Stream sha;
  std::string buffer(65536, '\0');
  // Each pass hashes only gcount bytes, so the final short read adds exactly what was read. End of
  // file ends the loop, while bad() marks a real read error.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    sha.add(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) return "";
  return sha.hex();
}

} // namespace rivanto
