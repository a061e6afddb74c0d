// The user's lasting choices, in config.json in the data folder.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "pc/placa_principal.h"

namespace rivanto {

struct Settings {
  bool AutoConnect = false;
  std::map<std::string, std::string> Choice;                  // game id -> server id or "auto"
  std::map<std::string, std::map<std::string, double>> Calib; // server id -> game id -> ms
  std::string Janela;
  bool Minimizado = false;
  std::optional<PlacaPrincipal> DNSAntes;

  bool operator==(const Settings&) const = default;
};

// Held for the whole of each load and save.
extern std::mutex settingsMu;

std::string settingsPath();
// Defaults overlaid with what the file holds; never fails.
Settings loadSettings();
// Writes the whole record atomically; failures leave the old file and are not reported.
void saveSettings(const Settings& settings);

// The file's text for a record, and a record from a text (exposed for tests).
std::string encodeSettings(const Settings& settings);
Settings decodeSettings(std::string_view text);

} // namespace rivanto
