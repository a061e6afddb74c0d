// The configuration file is typed by hand: every mistake is refused at start with its reason.
#include <gtest/gtest.h>

#include "base/crypto.h"
#include "base/json.h"
#include "config.h"

namespace rivanto::registro {
namespace {

// A relay entry with every required member and a 32-byte key, so it passes parseRelay.
Json relay(const std::string& id) {
  return Json{{"id", id},
              {"endpoint", "192.0.2.10:51820"},
              {"publicKey", base64Encode(std::string(32, 'r'))},
              {"interface", "wg0"}};
}

Json valid() {
  // The host bits of .77 are nonzero, which shows that parseRede masks them.
  return Json{{"rede", "10.66.1.77/24"}, {"servidores", Json::array({relay("sp")})}};
}

TEST(RegistroConfig, TheNetworkGivesPcsEveryAddressButTheFirstTwoAndBroadcast) {
  Json text = valid();
  text["servidores"][0]["comando"] = Json::array({"ip", "netns", "exec", "relay-a"});
  text["oauth"] = Json{{"google", "g-id"}};
  auto config = parseConfig(encodeJson(text));
  ASSERT_TRUE(config) << config.error().mensagem;
  // .0 and the relays' .1 are skipped, and .255 is the broadcast address.
  EXPECT_EQ(ipv4Text(config->rede.primeiro), "10.66.1.2");
  EXPECT_EQ(ipv4Text(config->rede.ultimo), "10.66.1.254");
  EXPECT_EQ(config->servidores[0].comando,
            (std::vector<std::string>{"ip", "netns", "exec", "relay-a"}));
  EXPECT_EQ(config->oauth, (std::map<std::string, std::string>{{"google", "g-id"}}));
}

TEST(RegistroConfig, MistakesAreRefused) {
  // Replaces the value at a JSON pointer in a valid configuration, so each case carries exactly
  // one mistake.
  auto with = [](const char* pointer, Json value) {
    Json text = valid();
    text[Json::json_pointer(pointer)] = std::move(value);
    return encodeJson(text);
  };
  Json twice = valid();
  twice["servidores"].push_back(relay("sp"));
  // In order: not JSON, no members, no prefix, IPv6, a /31, no relays, an empty interface, a key
  // that is not 32 bytes, a command part that is not text, oauth as plain text, and one relay id
  // twice.
  for (const std::string& text : {
           std::string("not json"),
           std::string("{}"),
           with("/rede", "10.66.0.0"),
           with("/rede", "fd00::/64"),
           with("/rede", "10.66.0.0/31"),
           with("/servidores", Json::array()),
           with("/servidores/0/interface", ""),
           with("/servidores/0/publicKey", "chave"),
           with("/servidores/0/comando", Json::array({"ip", 1})),
           with("/oauth", "g-id"),
           encodeJson(twice),
       }) {
    auto config = parseConfig(text);
    // Each case must be refused with a non-empty reason.
    if (config)
      ADD_FAILURE() << "accepted: " << text;
    else
      EXPECT_FALSE(config.error().mensagem.empty());
  }
}

} // namespace
} // namespace rivanto::registro
