// The state of the silent WireGuard installation; "estado" stays empty until one starts.
#pragma once

#include <string>

#include "base/json.h"

namespace rivanto {

struct InstalacaoWG {
  std::string Estado;
  std::string Erro;
};

inline Json toJson(const InstalacaoWG& w) {
  Json j = {{"estado", w.Estado}};
  if (!w.Erro.empty()) j["erro"] = w.Erro;
  return j;
}

} // namespace rivanto
