/*
 * Converts the remembered network adapter to and from its JSON object, one key per field.
 */
#include "pc/placa_principal.h"

namespace rivanto {

Json toJson(const PlacaPrincipal& placa) {
  Json j = Json::object();
  j["indice"] = placa.Indice;
  j["guid"] = placa.Guid;
  j["nome"] = placa.Nome;
  j["dns"] = placa.Dns;
  j["estatico"] = placa.Estatico;
  return j;
}

bool readJson(const Json& value, PlacaPrincipal& out) {
  // Only a value that is not an object is refused.
  if (!value.is_object()) return false;
  readMember(value, "indice", out.Indice);
  readMember(value, "guid", out.Guid);
  readMember(value, "nome", out.Nome);
  readMember(value, "dns", out.Dns);
  readMember(value, "estatico", out.Estatico);
  // True even when members are missing, since readMember's answers are not checked.
  return true;
}

} // namespace rivanto
