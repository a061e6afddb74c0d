// The user's city and coordinates, once looked up.
#pragma once

#include <string>

#include "base/json.h"

namespace rivanto {

struct Location {
  std::string City;
  double Lat = 0;
  double Lon = 0;
};

inline Json toJson(const Location& l) {
  Json j = Json::object();
  j["city"] = l.City;
  j["lat"] = jsonNumber(l.Lat);
  j["lon"] = jsonNumber(l.Lon);
  return j;
}

} // namespace rivanto
