// The main network adapter and its DNS setting, as remembered before the program changes it.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace rivanto {

struct PlacaPrincipal {
  int Indice = 0;
  std::string Guid;
  std::string Nome;
  std::vector<std::string> Dns;
  bool Estatico = false;

  bool operator==(const PlacaPrincipal&) const = default;
};

Json toJson(const PlacaPrincipal& placa);
bool readJson(const Json& value, PlacaPrincipal& out);

} // namespace rivanto
