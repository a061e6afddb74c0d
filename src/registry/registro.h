// The state of this PC's request for relay access, as the interface shows it.
#pragma once

#include <string>

#include "base/json.h"

namespace rivanto {

struct Registro {
  std::string Estado;
  std::string Erro;
};

inline Json toJson(const Registro& r) {
  Json j = {{"estado", r.Estado}};
  if (!r.Erro.empty()) j["erro"] = r.Erro;
  return j;
}

} // namespace rivanto
