/*
 * Turns the service's JSON configuration into a Config, or refuses it with a Portuguese message
 * that names the mistake. loadConfig reads the file, capped at 1 MiB, and puts the path in front
 * of any refusal. parseConfig checks "rede" through parseRede and each "servidores" entry through
 * parseRelay, refuses a repeated relay id, and reads the optional "oauth" map. parseRede turns the
 * CIDR text into the host-order range of addresses PCs may be given, and ipv4Text turns such a
 * number back into dotted text.
 */
#include "config.h"

#include <set>

#include "base/crypto.h"
#include "base/filestore.h"
#include "base/ipaddr.h"
#include "base/json.h"

namespace rivanto::registro {

namespace {

// The network's first address is its own, the next one the relays'; the last is broadcast.
Result<Rede> parseRede(const std::string& text) {
  auto net = parseCidr(text);
  if (!net || !net->v4) return falha("\"rede\" deve ser uma rede IPv4, como 10.66.0.0/24");
  // The address is read from bytes 12 to 15 of the parsed value, and its bit count includes the 96
  // bits before them, so a /24 arrives as 120.
  int prefix = net->bits - 96;
  // A /30 already leaves room for a single PC address, so /31 and /32 are refused.
  if (prefix < 8 || prefix > 30) return falha("\"rede\" deve ter um prefixo entre /8 e /30");
  std::uint32_t base = 0;
  for (int i = 12; i < 16; ++i)
    base = (base << 8) | net->bytes[static_cast<std::size_t>(i)];
  std::uint32_t size = std::uint32_t{1} << (32 - prefix);
  base &= ~(size - 1);
  return Rede{base + 2, base + size - 2};
}

Result<Relay> parseRelay(const Json& item, std::size_t index) {
  Relay relay;
  // index is zero-based, but the messages count relays from one.
  std::string where = "servidor " + std::to_string(index + 1);
  if (!item.is_object()) return falha(where + ": deve ser um objeto");
  readMember(item, "id", relay.id);
  readMember(item, "endpoint", relay.endpoint);
  readMember(item, "publicKey", relay.publicKey);
  readMember(item, "interface", relay.interface);
  if (relay.id.empty() || relay.endpoint.empty() || relay.publicKey.empty() ||
      relay.interface.empty())
    return falha(where + ": \"id\", \"endpoint\", \"publicKey\" e \"interface\" são obrigatórios");
  // Typed by hand: a wrong key would reach every PC in a configuration that cannot connect.
  if (auto key = base64Decode(relay.publicKey); !key || key->size() != 32)
    return falha(where + ": \"publicKey\" deve ser uma chave WireGuard (base64 de 32 bytes)");
  // The member is optional, and leaving it out keeps the prefix empty. When present, every part
  // must be a non-empty string or the whole relay is refused.
  if (auto it = item.find("comando"); it != item.end()) {
    if (!it->is_array()) return falha(where + ": \"comando\" deve ser uma lista de textos");
    for (const Json& part : *it) {
      if (!part.is_string() || part.get<std::string>().empty())
        return falha(where + ": \"comando\" deve ser uma lista de textos");
      relay.comando.push_back(part.get<std::string>());
    }
  }
  return relay;
}

} // namespace

Result<Config> parseConfig(const std::string& text) {
  Json root = decodeLenient(text);
  if (!root.is_object()) return falha("a configuração não é um objeto JSON");
  Config config;
  std::string rede;
  if (!readMember(root, "rede", rede)) return falha("falta \"rede\"");
  auto parsed = parseRede(rede);
  if (!parsed) return std::unexpected(parsed.error());
  config.rede = *parsed;

  auto servers = root.find("servidores");
  if (servers == root.end() || !servers->is_array() || servers->empty())
    return falha("\"servidores\" deve ser uma lista com ao menos um servidor");
  // Holds the ids seen so far; a relay whose id is already in the set is refused.
  std::set<std::string> ids;
  for (std::size_t i = 0; i < servers->size(); ++i) {
    auto relay = parseRelay((*servers)[i], i);
    if (!relay) return std::unexpected(relay.error());
    if (!ids.insert(relay->id).second) return falha("servidor repetido: " + relay->id);
    config.servidores.push_back(std::move(*relay));
  }
  // The member is optional; when present it must read as a map of strings.
  if (auto oauth = root.find("oauth"); oauth != root.end() && !readJson(*oauth, config.oauth))
    return falha("\"oauth\" deve ser um objeto de textos");
  return config;
}

Result<Config> loadConfig(const std::string& path) {
  // 1u << 20 caps the file at 1 MiB; a larger or unreadable file is refused.
  auto text = readFile(path, 1u << 20);
  if (!text) return falha("não consegui ler a configuração " + path);
  auto config = parseConfig(*text);
  if (!config) return falha(path + ": " + config.error().mensagem);
  return config;
}

std::string ipv4Text(std::uint32_t address) {
  // Bytes go most significant first, so 0x0A420102 prints as 10.66.1.2.
  return rivanto::ipv4Text(
      {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
       static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
}

} // namespace rivanto::registro
