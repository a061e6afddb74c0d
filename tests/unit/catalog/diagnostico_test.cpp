/*
 * Tests the diagnostic helpers: target resolution, the ping reply and the location lookup. A test
 * clock, resolver, pinger and fake transport are passed in, so every result is fixed by the test.
 * `resolverAlvo` trims and validates its input. It returns a literal IPv4 address unchanged and
 * resolves a name through the resolver, keeping the answer for a while. `respostaDoPing` turns one
 * echo into a JSON reply, and `lookupLocation` sends one request and accepts only a successful
 * JSON answer.
 */
#include "catalog/diagnostico.h"

#include <gtest/gtest.h>

#include "support/fake_transport.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;

// Every rejected input gets the same message: empty, blank, a slash, a port suffix, an inner
// space, an underscore, an IPv6 literal and a 254-character name.
TEST(ResolverAlvo, RefusesWhatIsNoAddressOrName) {
  for (const std::string& bad :
       {std::string(""), std::string("   "), std::string("a/b"), std::string("exemplo.com:80"),
        std::string("um nome"), std::string("nome_ruim"), std::string("::1"),
        std::string(254, 'a')}) {
    auto result = resolverAlvo(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().mensagem, "endereço inválido") << bad;
  }
}

TEST(ResolverAlvo, AddressesAreTakenAsTheyAreAndNamesResolvedOnceEveryFiveMinutes) {
  // The clock reads `now` by reference, so adding to `now` below moves the time the cache sees.
  auto now = std::chrono::system_clock::time_point(std::chrono::hours(500'000));
  Clock clock = [&] { return now; };
  std::vector<std::string> asked;
  std::vector<std::string> answer = {"2001:db8::1", "198.51.100.7", "198.51.100.8"};
  // The resolver must always get a 3 s limit, and it records every name it is asked for, so the
  // test can count real lookups.
  Resolver resolver = [&](const std::string& name, std::chrono::milliseconds limit) {
    EXPECT_EQ(limit, 3s);
    asked.push_back(name);
    return Result<std::vector<std::string>>(answer);
  };
  // A literal IPv4 address is trimmed and returned without ever reaching the resolver.
  EXPECT_EQ(resolverAlvo(" 198.51.100.9 ", clock, resolver), "198.51.100.9");
  EXPECT_TRUE(asked.empty());

  // The name is trimmed and lowercased before the lookup. From the answer, the IPv6 entry is
  // skipped and the first IPv4 address wins over the later one.
  EXPECT_EQ(resolverAlvo("  Jogo.Exemplo.COM ", clock, resolver), "198.51.100.7");
  // After 4 minutes the cached answer still stands, even though the resolver now answers
  // differently.
  now += 4min;
  answer = {"203.0.113.1"};
  EXPECT_EQ(resolverAlvo("jogo.exemplo.com", clock, resolver), "198.51.100.7");
  // At 6 minutes after the first lookup the entry has expired, so the name is looked up again and
  // the new answer is used.
  now += 2min;
  EXPECT_EQ(resolverAlvo("jogo.exemplo.com", clock, resolver), "203.0.113.1");
  EXPECT_EQ(asked, (std::vector<std::string>{"jogo.exemplo.com", "jogo.exemplo.com"}));

  // An answer holding only IPv6 addresses is a distinct error rather than a success.
  answer = {"2001:db8::1"};
  EXPECT_EQ(resolverAlvo("so-ipv6.exemplo.com", clock, resolver).error().mensagem,
            "esse endereço não tem IPv4");
  Resolver failing = [](const std::string&, std::chrono::milliseconds) {
    return Result<std::vector<std::string>>(std::unexpected(Erro{"Host not found"}));
  };
  // The resolver's own error text is replaced by a fixed message for the user.
  EXPECT_EQ(resolverAlvo("nada.exemplo.com", clock, failing).error().mensagem,
            "endereço não encontrado");
}

TEST(ResolverAlvo, TheSystemResolverAnswersLocalhost) {
  // Uses the built-in clock and resolver; the uppercase name still resolves to the loopback.
  EXPECT_EQ(resolverAlvo("LOCALHOST"), "127.0.0.1");
}

TEST(RespostaDoPing, RepliesForEveryCase) {
  Pinger answered = [](const std::string& ip, std::chrono::milliseconds timeout) {
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_EQ(timeout, 2s);
    return Result<std::chrono::microseconds>(12000us);
  };
  Pinger silent = [](const std::string&, std::chrono::milliseconds) {
    return Result<std::chrono::microseconds>(std::unexpected(Erro{"sem resposta"}));
  };
  // 12000 µs is reported as 12 whole milliseconds, next to the address that was pinged.
  EXPECT_EQ(respostaDoPing("127.0.0.1", answered),
            (Json{{"ok", true}, {"ip", "127.0.0.1"}, {"ms", 12}}));
  // On a failed echo the pinger's text is passed through under "erro", and the address is still
  // included.
  EXPECT_EQ(respostaDoPing("127.0.0.1", silent),
            (Json{{"ok", false}, {"ip", "127.0.0.1"}, {"erro", "sem resposta"}}));
  EXPECT_EQ(respostaDoPing("a b", answered), (Json{{"ok", false}, {"erro", "endereço inválido"}}));
}

TEST(LookupLocation, AsksOnceAndTakesOnlyASuccess) {
  testing::FakeTransport fake;
  fake.answer(200, R"({"status":"success","city":"São Paulo","lat":-23.5,"lon":-46.6})");
  auto found = lookupLocation(fake, "http://geo.test/");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->City, "São Paulo");
  EXPECT_EQ(found->Lat, -23.5);
  EXPECT_EQ(found->Lon, -46.6);
  OutgoingRequest sent = fake.sent().at(0);
  // The trailing slash of the base URL is not doubled when the query path is appended.
  EXPECT_EQ(sent.url, "http://geo.test/json/?fields=status,city,lat,lon&lang=pt-BR");
  EXPECT_EQ(sent.timeout, 6s);

  // The two queued answers are used in order by the next two lookups: a "fail" status and a body
  // that is not JSON both give no location.
  fake.answer(200, R"({"status":"fail","message":"private range"})");
  fake.answer(200, "<html>");
  EXPECT_FALSE(lookupLocation(fake, "http://geo.test"));
  EXPECT_FALSE(lookupLocation(fake, "http://geo.test"));
  EXPECT_FALSE(lookupLocation(fake, "http://geo.test")); // no connection
}

} // namespace
} // namespace rivanto
