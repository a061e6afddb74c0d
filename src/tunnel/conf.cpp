#include "tunnel/conf.h"

#include <charconv>
#include <filesystem>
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

} // namespace

Result<ClientConf> parseClientConf(std::string_view text) {
  ClientConf conf;
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() >= maxLine) break;
    line = trimSpace(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = toLowerAscii(trimSection(line));
      continue;
    }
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
  return joinPath(joinPath(dataDir(), "servers"), confID + ".conf");
}

Result<ClientConf> loadServerConf(const std::string& confID) {
  std::string path = serverConfPath(confID);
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

Result<> saveServerConf(const std::string& confID, std::string_view text) {
  auto parsed = parseClientConf(text);
  if (!parsed) return std::unexpected(parsed.error());
  return writeFileAtomic(serverConfPath(confID), text);
}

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
