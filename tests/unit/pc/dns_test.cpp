// DNS timing against stand-in servers on loopback (real UDP, on Linux and under Wine), the
// benchmark's rows with injected timings, and which texts may reach a DNS command.
#include "pc/dns.h"

#include <map>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "support/fake_dns.h"
#include "support/under_wine.h"

namespace rivanto {
namespace {

using namespace std::chrono_literals;
using testing::FakeDNS;

// Each case meets a fresh server and must cost exactly one question. An answer's time lies between
// the server's delay and the time measured outside, and a timeout takes at least the deadline. A
// reply with another ID is skipped and the right one still accepted, while a datagram under 12
// bytes never counts as an answer.
TEST(PerguntaDNS, AnswersDelaysAndStrayDatagrams) {
  struct Case {
    const char* name;
    FakeDNS::Modo modo;
    std::chrono::milliseconds atraso;
    std::chrono::milliseconds limite;
    bool responde;
  };
  const Case cases[] = {
      {"answers", FakeDNS::Modo::responde, 0ms, 2s, true},
      {"answers slowly within the deadline", FakeDNS::Modo::responde, 80ms, 2s, true},
      {"answers after the deadline", FakeDNS::Modo::responde, 600ms, 150ms, false},
      {"never answers", FakeDNS::Modo::calado, 0ms, 150ms, false},
      {"another ID first", FakeDNS::Modo::outroIdAntes, 0ms, 2s, true},
      {"only another ID", FakeDNS::Modo::soOutroId, 0ms, 150ms, false},
      {"only a datagram under 12 bytes", FakeDNS::Modo::soCurto, 0ms, 150ms, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDNS servidor("127.0.0.1", c.modo, c.atraso);
    ASSERT_EQ(servidor.erro(), "");
    auto antes = std::chrono::steady_clock::now();
    // The options carry the server's port and the deadline.
    auto tempo = perguntaDNS("127.0.0.1", "www.google.com", {servidor.porta(), c.limite});
    auto decorrido = std::chrono::steady_clock::now() - antes;
    EXPECT_EQ(servidor.perguntas().size(), 1u);
    if (c.responde) {
      ASSERT_TRUE(tempo) << tempo.error().mensagem;
      EXPECT_GE(*tempo, c.atraso);
      EXPECT_LE(*tempo, decorrido);
    } else {
      ASSERT_FALSE(tempo);
      EXPECT_EQ(tempo.error().mensagem, "o DNS não respondeu a tempo");
      EXPECT_GE(decorrido, c.limite);
    }
  }
}

TEST(PerguntaDNS, SendsOneMinimalQuestionForTheAddressRecord) {
  FakeDNS servidor("127.0.0.1", FakeDNS::Modo::responde);
  ASSERT_EQ(servidor.erro(), "");
  ASSERT_TRUE(perguntaDNS("127.0.0.1", "store.steampowered.com", {servidor.porta(), 2s}));
  ASSERT_EQ(servidor.perguntas().size(), 1u);
  const std::string q = servidor.perguntas()[0];
  // Everything after the two-byte ID must match these bytes exactly.
  const std::string depoisDoId("\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00"
                               "\x05store\x0csteampowered\x03"
                               "com\x00\x00\x01\x00\x01",
                               38);
  ASSERT_EQ(q.size(), 2 + depoisDoId.size());
  EXPECT_EQ(q.substr(2), depoisDoId);
  // The ID is only checked against one fixed value.
  EXPECT_NE(q.substr(0, 2), std::string("\xff\xff", 2));
}

TEST(PerguntaDNS, UsesPort53AndAServerThatIsNoAddressIsRefused) {
  // Port 53 needs root, as the offline test namespace has. Under Wine no reply from a loopback
  // address other than 127.0.0.1 ever arrives, so this runs where loopback is whole.
  if (testing::underWine()) GTEST_SKIP() << "Wine drops replies from 127.0.0.153";
  FakeDNS servidor("127.0.0.153", FakeDNS::Modo::responde, 0ms, 53);
  if (!servidor.erro().empty()) GTEST_SKIP() << "no port 53 here: " << servidor.erro();
  // Without options the question goes to port 53.
  EXPECT_TRUE(perguntaDNS("127.0.0.153", "www.microsoft.com"));
  EXPECT_EQ(servidor.perguntas().size(), 1u);

  // A server text that is no address is refused with its own message.
  auto invalido = perguntaDNS("1.1.1.1; calc", "www.microsoft.com");
  ASSERT_FALSE(invalido);
  EXPECT_EQ(invalido.error().mensagem, "endereço de DNS inválido");
}

TEST(IpValido, OnlyIPv4InEitherForm) {
  // Dotted IPv4 and its IPv4-mapped IPv6 form pass. Real IPv6, trailing command text, a leading
  // space, three parts, a part of 256, the empty text and a host name fail.
  const std::pair<const char*, bool> cases[] = {
      {"1.1.1.1", true},
      {"208.67.222.222", true},
      {"::ffff:8.8.8.8", true},
      {"2606:4700:4700::1111", false},
      {"::1", false},
      {"1.1.1.1; calc", false},
      {"1.1.1.1'); calc; ('", false},
      {" 1.1.1.1", false},
      {"1.1.1", false},
      {"256.1.1.1", false},
      {"", false},
      {"dns.google", false},
  };
  for (const auto& [texto, valido] : cases)
    EXPECT_EQ(ipValido(texto), valido) << texto;
}

// A benchmark whose answers come from a table: server → time per name, in the order asked
// (nullopt: no answer). Records which names each server was asked for.
class MedirDNS : public ::testing::Test {
protected:
  // The nth question to a server takes the nth entry of its table. An unknown server, a question
  // past the table, or a nullopt entry fails with the timeout message. The lock keeps the shared
  // maps consistent when calls come in together.
  PerguntaDNS pergunta() {
    return [this](const std::string& servidor,
                  const std::string& nome) -> Result<std::chrono::microseconds> {
      std::lock_guard lock(mu_);
      std::vector<std::string>& feitas = perguntadas_[servidor];
      feitas.push_back(nome);
      auto tabela = tempos_.find(servidor);
      if (tabela == tempos_.end() || feitas.size() > tabela->second.size() ||
          !tabela->second[feitas.size() - 1])
        return falha("o DNS não respondeu a tempo");
      return *tabela->second[feitas.size() - 1];
    };
  }
  // First address of the provider at that index in the provider list.
  static const std::string& primeiro(int provedor) { return provedoresDNS()[provedor].IPs[0]; }

  std::mutex mu_;
  std::map<std::string, std::vector<std::optional<std::chrono::microseconds>>> tempos_;
  std::map<std::string, std::vector<std::string>> perguntadas_;
};

TEST_F(MedirDNS, TheUpperMedianOfTheAnsweredNamesPerRow) {
  // Answered 10, 50 and 20 sort to 10, 20, 50, whose upper median is 20.
  tempos_["192.168.0.1"] = {10ms, 50ms, std::nullopt, 20ms, std::nullopt}; // 3 of 5
  // Answered 10 and 30: with two the upper median is 30, and questions four and five fall past the
  // table.
  tempos_[primeiro(0)] = {10ms, std::nullopt, 30ms};                       // 2 of 5
  // Sorted 0.9, 1.2, 1.5, 2.5 and 4 ms give 1.5.
  tempos_[primeiro(2)] = {1500us, 1200us, 900us, 4000us, 2500us};
  tempos_[primeiro(3)] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 7ms};
  // Google answers nothing.
  auto linhas = medirDNS({"192.168.0.1"}, pergunta());

  // The row for the current DNS comes first, then one per provider in list order.
  ASSERT_EQ(linhas.size(), 5u);
  const std::pair<double, bool> esperado[] = {
      {20, false}, {30, false}, {0, true}, {1.5, false}, {7, false}};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(linhas[i].Nome);
    EXPECT_DOUBLE_EQ(linhas[i].Ms, esperado[i].first);
    EXPECT_EQ(linhas[i].Erro, esperado[i].second);
    // Every row asks its first address for the five names, in order.
    EXPECT_EQ(perguntadas_[linhas[i].IPs[0]], nomesMedidosDNS());
  }
  EXPECT_EQ(encodeJson(toJson(linhas[2])),
            R"({"nome":"Google","ips":[")" + provedoresDNS()[1].IPs[0] + R"(",")" +
                provedoresDNS()[1].IPs[1] + R"("],"ms":0,"atual":false,"erro":true})");
}

// A row for the current DNS appears whenever there are current servers. A lone second address of a
// provider still names it, while a router address ahead of a provider address does not. Each
// provider row is marked current only when that provider was matched.
TEST_F(MedirDNS, TheCurrentDNSRowIsNamedAfterTheProviderItMatches) {
  struct Case {
    const char* name;
    std::vector<std::string> atual;
    std::string primeiraLinha; // empty: no row for the current DNS
    int provedorAtual;         // -1: none
  };
  const Case cases[] = {
      {"a provider's addresses", provedoresDNS()[0].IPs, "O seu de agora (Cloudflare)", 0},
      {"a provider's second address first",
       {provedoresDNS()[1].IPs[1]},
       "O seu de agora (Google)",
       1},
      {"the router", {"192.168.0.1", primeiro(2)}, "O seu de agora", -1},
      {"no DNS servers", {}, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto linhas = medirDNS(c.atual, pergunta());
    std::size_t inicio = c.primeiraLinha.empty() ? 0 : 1;
    // Four provider rows always, plus one when there is a current DNS.
    ASSERT_EQ(linhas.size(), inicio + 4);
    if (inicio) {
      EXPECT_EQ(linhas[0].Nome, c.primeiraLinha);
      EXPECT_EQ(linhas[0].IPs, c.atual);
      EXPECT_TRUE(linhas[0].Atual);
    }
    const char* nomes[] = {"Cloudflare", "Google", "Quad9", "OpenDNS"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(linhas[inicio + i].Nome, nomes[i]);
      EXPECT_EQ(linhas[inicio + i].Atual, i == c.provedorAtual) << nomes[i];
    }
  }
}

// Real queries for every row at once, each row's first address standing for a stand-in server
// of its own on 127.0.0.1 (told apart by port), so nothing leaves the machine whatever addresses
// the build names.
TEST(MedirDNSReal, EachRowMeetsItsOwnServer) {
  // Each fake server stands behind one row; calado never answers and outroIdAntes sends a wrong ID
  // before the right reply.
  FakeDNS cloudflare("127.0.0.1", FakeDNS::Modo::responde);
  FakeDNS google("127.0.0.1", FakeDNS::Modo::calado);
  FakeDNS quad9("127.0.0.1", FakeDNS::Modo::outroIdAntes);
  FakeDNS atual("127.0.0.1", FakeDNS::Modo::responde);
  for (const FakeDNS* s : {&cloudflare, &google, &quad9, &atual})
    ASSERT_EQ(s->erro(), "");
  // OpenDNS has no server at all.
  std::map<std::string, std::uint16_t> portas = {{provedoresDNS()[0].IPs[0], cloudflare.porta()},
                                                 {provedoresDNS()[1].IPs[0], google.porta()},
                                                 {provedoresDNS()[2].IPs[0], quad9.porta()},
                                                 {"127.0.0.99", atual.porta()}};
  auto linhas = medirDNS({"127.0.0.99"}, [&](const std::string& servidor, const std::string& nome) {
    auto porta = portas.find(servidor);
    return perguntaDNS("127.0.0.1", nome,
                       {porta == portas.end() ? std::uint16_t{9} : porta->second, 150ms});
  });

  ASSERT_EQ(linhas.size(), 5u);
  // Rows: current, then cloudflare, google, quad9 and the row with no server. Only google and the
  // serverless row fail.
  const bool erros[] = {false, false, true, false, true};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(linhas[i].Nome);
    EXPECT_EQ(linhas[i].Erro, erros[i]);
    EXPECT_EQ(linhas[i].Ms > 0, !erros[i]);
  }
  EXPECT_EQ(cloudflare.perguntas().size(), 5u);
  EXPECT_EQ(google.perguntas().size(), 5u);
  EXPECT_EQ(atual.perguntas().size(), 5u);
}

// Only nameserver lines with an IPv4 address count, in file order. Leading blanks and a tab are
// accepted, while the IPv6 entry, the commented line and other directives are skipped.
TEST(ServidoresResolvConf, TheIPv4NameServersInOrder) {
  const char* texto = "# gerado pelo sistema\n"
                      "search lan\n"
                      "nameserver 192.168.0.1\n"
                      "nameserver fe80::1\n"
                      "  nameserver\t1.1.1.1  \n"
                      "#nameserver 9.9.9.9\n"
                      "options edns0\n";
  EXPECT_EQ(servidoresResolvConf(texto), (std::vector<std::string>{"192.168.0.1", "1.1.1.1"}));
  // Empty text gives no servers.
  EXPECT_TRUE(servidoresResolvConf("").empty());
}

} // namespace
} // namespace rivanto
