// Reading and switching the adapter's DNS under Wine, against a stand-in powershell.exe
// (tests/fakes/powershell_dns_fake.cpp) that records the command it was given.
#include "pc/dns.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/environment.h"
#include "base/filestore.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace rivanto {
namespace {

// The FAKE_PS_DNS_* variables set through this configure powershell_dns_fake.exe, which rodar()
// starts as a child process. An empty value removes the variable under _putenv_s, which is how
// TearDown and the empty exit code clear them.
void setVar(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}

class DNSWindows : public ::testing::Test {
protected:
  // Each test starts with the record going to log_, an output of "ok" so a switch succeeds, and no
  // exit code set. A test that needs an error output or a code overrides these before calling the
  // code under test.
  void SetUp() override {
    setVar("FAKE_PS_DNS_LOG", log_);
    saida("ok\r\n");
    setVar("FAKE_PS_DNS_CODIGO", "");
  }
  // Clearing all three keeps one test's output or exit code from reaching the next.
  void TearDown() override {
    for (const char* name : {"FAKE_PS_DNS_LOG", "FAKE_PS_DNS_SAIDA", "FAKE_PS_DNS_CODIGO"})
      setVar(name, "");
  }
  // Sets the text powershell_dns_fake.exe prints; usarDNS and lerPlacaPrincipal parse this as the
  // tool's answer.
  static void saida(const std::string& texto) { setVar("FAKE_PS_DNS_SAIDA", texto); }

  // Runs the stand-in for whatever tool is named, keeping the names asked for.
  Rodar rodar() {
    // Whatever program path the code asks for is only recorded in programas_. The same arguments
    // always go to powershell_dns_fake.exe, found next to this test's own executable.
    return [this](const std::string& programa, const std::vector<std::string>& args) {
      programas_.push_back(programa);
      return runHidden(
          pathToUtf8(pathFromUtf8(ownExecutablePath()).parent_path() / "powershell_dns_fake.exe"),
          args);
    };
  }
  // The arguments the stand-in received, or none when it never ran.
  std::vector<std::string> argumentos() const {
    // The log holds one argument per line. The final newline leaves an empty last element, which
    // is dropped. A missing log reads as "", so the result is empty.
    std::vector<std::string> lines = splitLines(readFile(log_).value_or(""));
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // The full argument list expected for one PowerShell call; the command itself is always the
  // sixth element.
  static std::vector<std::string> comPowerShell(const std::string& comando) {
    return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", comando};
  }

  // work_ is declared before log_ because members are built in declaration order, and log_'s
  // initializer calls work_.path().
  testing::TempDir work_;
  std::string log_ = joinPath(work_.path(), "powershell.txt");
  // Accumulates across every rodar() call in a test, so an empty vector proves nothing was
  // started.
  std::vector<std::string> programas_;
};

TEST_F(DNSWindows, SwitchingToAListAndBackToAutomatic) {
  // A list of addresses becomes a quoted PowerShell array. The command ends by printing 'ok',
  // which is what the success check looks for.
  ASSERT_TRUE(usarDNS(12, {"1.1.1.1", "1.0.0.1"}, rodar()));
  EXPECT_EQ(argumentos(),
            comPowerShell("Set-DnsClientServerAddress -InterfaceIndex 12 -ServerAddresses "
                          "('1.1.1.1','1.0.0.1') -ErrorAction Stop; Clear-DnsClientCache; 'ok'"));
  EXPECT_EQ(programas_, std::vector<std::string>{"WindowsPowerShell\\v1.0\\powershell.exe"});

  // Removing the record means the next argumentos() call sees only the second switch.
  std::filesystem::remove(pathFromUtf8(log_));
  // An empty list selects -ResetServerAddresses instead of a list, returning the adapter to
  // automatic DNS.
  ASSERT_TRUE(usarDNS(7, {}, rodar()));
  EXPECT_EQ(argumentos(),
            comPowerShell("Set-DnsClientServerAddress -InterfaceIndex 7 -ResetServerAddresses "
                          "-ErrorAction Stop; Clear-DnsClientCache; 'ok'"));
}

// Each case is rejected before any program starts. The cases are text with a semicolon, a quote
// that closes the array early, an IPv6 address and an empty string.
TEST_F(DNSWindows, AnAddressThatIsNotIPv4RunsNothing) {
  const std::vector<std::string> cases[] = {
      {"1.1.1.1; calc"},
      {"1.1.1.1", "1.0.0.1'); Remove-Item C:\\ -Recurse; ('"},
      {"2606:4700:4700::1111"},
      {""},
  };
  for (const auto& ips : cases) {
    // The last address of each case labels a failure, since that is the one that should be
    // rejected.
    SCOPED_TRACE(ips.back());
    auto result = usarDNS(12, ips, rodar());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().mensagem, "endereço de DNS inválido");
    EXPECT_TRUE(programas_.empty());
    EXPECT_FALSE(fileExists(log_));
  }
}

// Three cases show that both the exit code and the output decide. With exit 1, the first non-empty
// line of the error text becomes the message. Exit 0 with no output gives "sem resposta". Exit 1
// fails even when the output is "ok".
TEST_F(DNSWindows, ASwitchThatDoesNotSayOkFails) {
  struct Case {
    const char* codigo;
    const char* saida;
    const char* mensagem;
  };
  const Case cases[] = {
      {"1", "\r\nSet-DnsClientServerAddress : Acesso negado.\r\nNa linha:1\r\n",
       "não consegui trocar o DNS: Set-DnsClientServerAddress : Acesso negado."},
      {"0", "", "não consegui trocar o DNS: sem resposta"},
      {"1", "ok\r\n", "não consegui trocar o DNS: ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saida);
    setVar("FAKE_PS_DNS_CODIGO", c.codigo);
    saida(c.saida);
    auto result = usarDNS(12, {"9.9.9.9"}, rodar());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().mensagem, c.mensagem);
  }
}

// The printed JSON gives the index, GUID, name and DNS list. Only the registry's NameServer value
// decides estatico: a non-blank string makes it true. A whitespace-only string, a value whose
// second member is false, and a uint32 value all make it false.
TEST_F(DNSWindows, TheAdapterOfTheDefaultRouteAndWhetherItsDNSIsSetByHand) {
  saida(R"({"indice":12,"guid":"{4D36E972-E325-11CE-BFC1-08002BE10318}","nome":"Ethernet 2",)"
        R"("dns":["192.168.0.1","8.8.8.8"]})"
        "\r\n");
  struct Case {
    const char* name;
    Leitura nameServer;
    bool estatico;
  };
  const Case cases[] = {
      {"set by hand", {std::string("192.168.0.1,8.8.8.8"), true}, true},
      {"obtained automatically", {std::string(" \t"), true}, false},
      {"no such value", {{}, false}, false},
      {"a value of another kind", {std::uint32_t{1}, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Records every registry lookup, to prove there is exactly one per call.
    std::vector<std::pair<std::string, std::string>> lidos;
    auto placa = lerPlacaPrincipal(
        rodar(), [&](const std::string& caminho, const std::string& nome) -> Result<Leitura> {
          lidos.emplace_back(caminho, nome);
          return c.nameServer;
        });
    ASSERT_TRUE(placa) << placa.error().mensagem;
    EXPECT_EQ(*placa, (PlacaPrincipal{12,
                                      "{4D36E972-E325-11CE-BFC1-08002BE10318}",
                                      "Ethernet 2",
                                      {"192.168.0.1", "8.8.8.8"},
                                      c.estatico}));
    // The GUID from the JSON appears lowercased in the Tcpip interface path.
    EXPECT_EQ(lidos, (std::vector<std::pair<std::string, std::string>>{
                         {"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\"
                          "{4d36e972-e325-11ce-bfc1-08002be10318}",
                          "NameServer"}}));
  }
  // The command asks for the default route's adapter and its IPv4 DNS, as JSON.
  auto args = argumentos();
  // The log is appended to and never cleared in this test, so it holds all four runs: 4 cases × 6
  // arguments = 24. args[5] is the first run's command.
  ASSERT_EQ(args.size(), 6u * 4);
  const std::string& comando = args[5];
  for (const char* parte :
       {"Get-NetRoute -DestinationPrefix '0.0.0.0/0'", "Get-NetAdapter",
        "Get-DnsClientServerAddress", "-AddressFamily IPv4", "ConvertTo-Json -Compress"})
    EXPECT_NE(comando.find(parte), std::string::npos) << parte;
}

// Three ways the read fails. Exit 1 gives the "não achei a placa de rede" prefix plus the first
// output line. Exit 0 with text that is not JSON fails. Valid JSON with a failing registry read
// returns that read's own message, with no prefix.
TEST_F(DNSWindows, AnAdapterThatCannotBeReadIsAnError) {
  auto semRegistro = [](const std::string&, const std::string&) -> Result<Leitura> {
    return Leitura{};
  };
  setVar("FAKE_PS_DNS_CODIGO", "1");
  saida("Get-NetRoute : No matching MSFT_NetRoute objects found\r\nAt line:1 char:6\r\n");
  auto semRota = lerPlacaPrincipal(rodar(), semRegistro);
  ASSERT_FALSE(semRota);
  EXPECT_EQ(semRota.error().mensagem,
            "não achei a placa de rede: Get-NetRoute : No matching MSFT_NetRoute objects found");

  setVar("FAKE_PS_DNS_CODIGO", "0");
  saida("nada de JSON");
  EXPECT_FALSE(lerPlacaPrincipal(rodar(), semRegistro));

  saida(R"({"indice":3,"guid":"{A}","nome":"Wi-Fi","dns":[]})");
  auto registroFalhou =
      lerPlacaPrincipal(rodar(), [](const std::string&, const std::string&) -> Result<Leitura> {
        return falha("acesso negado ao registro");
      });
  ASSERT_FALSE(registroFalhou);
  EXPECT_EQ(registroFalhou.error().mensagem, "acesso negado ao registro");
}

} // namespace
} // namespace rivanto
