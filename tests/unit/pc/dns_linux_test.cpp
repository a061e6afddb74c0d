// On Linux the adapter's DNS cannot be read or switched: both say so and start nothing.
#include "pc/dns.h"

#include <gtest/gtest.h>

namespace rivanto {
namespace {

TEST(DNSLinux, ReadingAndSwitchingTheAdapterExistOnlyOnWindows) {
  int rodou = 0;
  Rodar rodar = [&rodou](const std::string&, const std::vector<std::string>&) {
    ++rodou;
    return Execucao{"ok", std::nullopt, 0};
  };
  LerHKLM ler = [&rodou](const std::string&, const std::string&) -> Result<Leitura> {
    ++rodou;
    return Leitura{};
  };
  const std::string mensagem = "trocar o DNS só existe no Windows";

  auto placa = lerPlacaPrincipal(rodar, ler);
  ASSERT_FALSE(placa);
  EXPECT_EQ(placa.error().mensagem, mensagem);
  ASSERT_FALSE(lerPlacaPrincipal());
  EXPECT_EQ(lerPlacaPrincipal().error().mensagem, mensagem);
  for (const auto& ips : {std::vector<std::string>{"1.1.1.1"}, std::vector<std::string>{}}) {
    auto usado = usarDNS(7, ips, rodar);
    ASSERT_FALSE(usado);
    EXPECT_EQ(usado.error().mensagem, mensagem);
  }
  EXPECT_EQ(rodou, 0);
}

} // namespace
} // namespace rivanto
