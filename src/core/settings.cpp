/*
 * Loads and saves the settings as config.json, with settingsMu letting only one load or save run
 * at a time. Encoding leaves out members that are empty or false, so a default file holds little
 * beyond autoConnect; decoding fills only the members it reads and leaves the others at their
 * defaults.
 */
#include "core/settings.h"

#include "base/datadir.h"
#include "base/filestore.h"
#include "base/json.h"

namespace rivanto {

std::mutex settingsMu;

std::string settingsPath() {
  return dataFile("config.json");
}

std::string encodeSettings(const Settings& s) {
  Json j = Json::object();
  j["autoConnect"] = s.AutoConnect;
  if (!s.Choice.empty()) j["choice"] = mapToJson(s.Choice);
  // Calibration is nested as server, then game, then milliseconds, under "calibracao".
  if (!s.Calib.empty()) {
    Json calib = Json::object();
    for (const auto& [server, perGame] : s.Calib) {
      Json games = Json::object();
      for (const auto& [game, ms] : perGame)
        games[game] = jsonNumber(ms);
      calib[server] = games;
    }
    j["calibracao"] = calib;
  }
  if (!s.Janela.empty()) j["janela"] = s.Janela;
  if (s.Minimizado) j["minimizado"] = true;
  if (s.DNSAntes) j["dnsAntes"] = toJson(*s.DNSAntes);
  return encodeJson(j, 2);
}

Settings decodeSettings(std::string_view text) {
  Settings s;
  Json j = decodeLenient(text);
  readMember(j, "autoConnect", s.AutoConnect);
  readMember(j, "choice", s.Choice);
  readMember(j, "calibracao", s.Calib);
  readMember(j, "janela", s.Janela);
  readMember(j, "minimizado", s.Minimizado);
  PlacaPrincipal placa;
  // DNSAntes is set only when "dnsAntes" was read, so an absent member stays empty.
  if (readMember(j, "dnsAntes", placa)) s.DNSAntes = placa;
  return s;
}

Settings loadSettings() {
  std::lock_guard lock(settingsMu);
  auto text = readFile(settingsPath());
  // A missing or unreadable file gives default settings.
  return text ? decodeSettings(*text) : Settings{};
}

// The write's result is discarded, so the caller never learns of a failed save.
void saveSettings(const Settings& settings) {
  std::lock_guard lock(settingsMu);
  (void)writeFileAtomic(settingsPath(), encodeSettings(settings));
}

} // namespace rivanto
