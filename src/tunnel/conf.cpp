/*
 * Parses, renders and stores WireGuard client configurations, and keeps a process-wide memo of
 * which confIDs in the current servers folder are stored and parse. loadServerConf and
 * saveServerConf record their outcome in the memo; importedServerConfs answers from it and reads a
 * file only for a confID it has not seen yet. The memo is tied to the folder path, so it empties
 * when dataDir() points elsewhere. parseTransfer stands apart and only sums counters from the
 * tool's output.
 */
#include "tunnel/conf.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/filestore.h"
#include "base/ipaddr.h"
#include "base/text.h"

namespace rivanto {

namespace {

std::string_view trimSection(std::string_view line) {
  // Brackets, spaces and tabs go from both ends only, so "[ Peer ]" becomes "Peer" while inner
  // characters stay.
  auto strip = [](char c) { return c == '[' || c == ']' || c == ' ' || c == '\t'; };
  while (!line.empty() && strip(line.front()))
    line.remove_prefix(1);
  while (!line.empty() && strip(line.back()))
    line.remove_suffix(1);
  return line;
}

// A line that does not fit in 64 KiB with its line end ends the reading; what came before it
// is still judged.
constexpr std::size_t maxLine = 64 * 1024;

// What is known of the configurations in one servers folder: confID -> stored and parses. A
// different folder (another data folder, as each test has its own) starts afresh.
struct Imported {
  std::mutex mu;
  std::string folder;
  std::map<std::string, bool> known;
};

Imported& imported() {
  // One state for the whole process, built on first use.
  static Imported state;
  return state;
}

std::string serversFolder() {
  return joinPath(dataDir(), "servers");
}

// With imported().mu held: forgets what was learned about another folder.
void aimAt(Imported& state, const std::string& folder) {
  // The same folder keeps everything learned about it.
  if (state.folder == folder) return;
  state.folder = folder;
  state.known.clear();
}

// Takes the lock itself, so a caller must not already hold imported().mu, which is not recursive.
void remember(const std::string& folder, const std::string& confID, bool ready) {
  Imported& state = imported();
  std::lock_guard lock(state.mu);
  aimAt(state, folder);
  state.known[confID] = ready;
}

// Leaves the memo untouched; importedServerConfs calls it while holding the lock.
Result<ClientConf> loadFrom(const std::string& folder, const std::string& confID) {
  std::string path = joinPath(folder, confID + ".conf");
  std::optional<std::string> text = readFile(path);
  if (!text) {
    // Ask the file system why, so the error names the cause (a missing file above all).
    std::error_code cause;
    (void)std::filesystem::file_size(pathFromUtf8(path), cause);
    return falha("open " + path + ": " +
                 (cause ? cause.message() : std::string("não foi possível ler o arquivo")));
  }
  return parseClientConf(*text);
}

} // namespace

// Works line by line. Comment lines start with # or ;. Section names and keys are matched without
// regard to case, but values keep their case. Keys outside [Interface] and [Peer] are ignored, and
// a repeated key keeps its last value. PresharedKey is the only optional field.
Result<ClientConf> parseClientConf(std::string_view text) {
  ClientConf conf;
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // After a last line with no newline, end equals the size, so start passes it and the loop
    // stops.
    start = end + 1;
    // Measured before trimming, so a trailing carriage return or spaces count toward the limit.
    if (line.size() >= maxLine) break;
    line = trimSpace(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = toLowerAscii(trimSection(line));
      continue;
    }
    // The split is at the first '=', so base64 keys that end in '=' keep their padding in the
    // value.
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key = toLowerAscii(trimSpace(line.substr(0, equals)));
    std::string value(trimSpace(line.substr(equals + 1)));
    if (section == "interface") {
      if (key == "privatekey")
        conf.PrivateKey = value;
      else if (key == "address")
        conf.Address = value;
    } else if (section == "peer") {
      if (key == "publickey")
        conf.PeerKey = value;
      else if (key == "presharedkey")
        conf.PresharedKey = value;
      else if (key == "endpoint")
        conf.Endpoint = value;
    }
  }
  if (conf.PrivateKey.empty() || conf.Address.empty() || conf.PeerKey.empty() ||
      conf.Endpoint.empty())
    return falha("configuração incompleta: faltam PrivateKey, Address, PublicKey ou Endpoint");
  return conf;
}

std::string ClientConf::render(const std::vector<std::string>& routes) const {
  std::string allowed = gateway();
  for (const auto& route : routes)
    allowed += ", " + route;
  std::string out = "[Interface]\n";
  out += "PrivateKey = " + PrivateKey + "\n";
  out += "Address = " + Address + "\n";
  out += "\n[Peer]\n";
  out += "PublicKey = " + PeerKey + "\n";
  if (!PresharedKey.empty()) out += "PresharedKey = " + PresharedKey + "\n";
  out += "Endpoint = " + Endpoint + "\n";
  out += "AllowedIPs = " + allowed + "\n";
  out += "PersistentKeepalive = 25\n";
  return out;
}

std::string ClientConf::gateway() const {
  std::string_view address = Address;
  auto v4 = parseIPv4(trimSpace(address.substr(0, address.find('/'))));
  if (!v4) return "10.66.0.1/32";
  (*v4)[3] = 1;
  return ipv4Text(*v4) + "/32";
}

std::string serverConfPath(const std::string& confID) {
  return joinPath(serversFolder(), confID + ".conf");
}

Result<ClientConf> loadServerConf(const std::string& confID) {
  std::string folder = serversFolder();
  auto conf = loadFrom(folder, confID);
  // A file changed behind the store's back is noticed here, when a connection reads it.
  remember(folder, confID, conf.has_value());
  return conf;
}

Result<> saveServerConf(const std::string& confID, std::string_view text) {
  // The text is checked before anything is written, and it is stored as given, not re-rendered.
  auto parsed = parseClientConf(text);
  if (!parsed) return std::unexpected(parsed.error());
  std::string folder = serversFolder();
  auto written = writeFileAtomic(joinPath(folder, confID + ".conf"), text);
  // A failed write leaves the memo as it was.
  if (written) remember(folder, confID, true);
  return written;
}

std::set<std::string> importedServerConfs(const std::vector<std::string>& confIDs) {
  std::string folder = serversFolder();
  Imported& state = imported();
  // The lock is held across any file reads below, so a concurrent remember waits for them to end.
  // An empty list gives an empty set.
  std::lock_guard lock(state.mu);
  aimAt(state, folder);
  std::set<std::string> ready;
  for (const std::string& id : confIDs) {
    auto known = state.known.find(id);
    // Only the first question about a confID in this folder reads its file.
    if (known == state.known.end())
      known = state.known.emplace(id, loadFrom(folder, id).has_value()).first;
    if (known->second) ready.insert(id);
  }
  return ready;
}

bool serverConfImported(const std::string& confID) {
  return importedServerConfs({confID}).contains(confID);
}

// Only lines of exactly three fields whose second and third fields are whole decimal numbers
// count; any other line, including an overflowing count, is skipped. "a 100 200" and "b 5 7" give
// rx 105 and tx 207.
Transfer parseTransfer(std::string_view output) {
  Transfer total;
  for (const std::string& line : splitLines(output)) {
    std::vector<std::string> fields = splitFields(line);
    if (fields.size() != 3) continue;
    std::uint64_t counts[2] = {};
    bool readable = true;
    for (int i = 0; i < 2; ++i) {
      const std::string& field = fields[static_cast<std::size_t>(i) + 1];
      auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), counts[i]);
      readable = readable && error == std::errc() && end == field.data() + field.size();
    }
    if (!readable) continue;
    total.rx += counts[0];
    total.tx += counts[1];
  }
  return total;
}

} // namespace rivanto
