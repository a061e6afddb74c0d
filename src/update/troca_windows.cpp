#include "update/troca.h"

#include <windows.h>

#include "base/filestore.h"
#include "base/text.h"

namespace rivanto {

namespace {

Result<> mover(const std::string& de, const std::string& para, DWORD flags) {
  if (!MoveFileExW(toWide(de).c_str(), toWide(para).c_str(), flags | MOVEFILE_WRITE_THROUGH))
    return falha(lastSystemError());
  return {};
}

} // namespace

// A running program cannot be replaced or deleted, only renamed.
Result<> porDeLado(const std::string& exe, const std::string& aside) {
  DeleteFileW(toWide(aside).c_str());
  return mover(exe, aside, 0);
}

Result<> porNoLugar(const std::string& novo, const std::string& exe) {
  return mover(novo, exe, 0);
}

// What stands at the executable's name is the new file, which is not running: it can go.
Result<> voltarOAntigo(const std::string& aside, const std::string& exe) {
  return mover(aside, exe, MOVEFILE_REPLACE_EXISTING);
}

} // namespace rivanto
