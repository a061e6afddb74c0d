#include "update/troca.h"

#include <filesystem>

#include "base/filestore.h"

namespace rivanto {

namespace fs = std::filesystem;

namespace {

Result<> comoErro(const std::error_code& ec) {
  if (ec) return falha(ec.message());
  return {};
}

} // namespace

// A second name for the same file: the executable's name keeps a whole program at every moment.
Result<> porDeLado(const std::string& exe, const std::string& aside) {
  std::error_code ec;
  fs::remove(pathFromUtf8(aside), ec);
  fs::create_hard_link(pathFromUtf8(exe), pathFromUtf8(aside), ec);
  return comoErro(ec);
}

// rename replaces the name at once; the running program keeps its own file.
Result<> porNoLugar(const std::string& novo, const std::string& exe) {
  std::error_code ec;
  fs::rename(pathFromUtf8(novo), pathFromUtf8(exe), ec);
  return comoErro(ec);
}

Result<> voltarOAntigo(const std::string& aside, const std::string& exe) {
  return porNoLugar(aside, exe);
}

} // namespace rivanto
