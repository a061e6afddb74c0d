#include "peers.h"

#include <chrono>

#include "base/process.h"
#include "base/text.h"

namespace rivanto::registro {

namespace {
// A relay that does not answer within this holds up one registration, not the service.
constexpr std::chrono::seconds prazoDoPar{20};
// The tool's output goes into the reply; a runaway one is cut.
constexpr std::size_t saidaMaxima = 2000;
} // namespace

std::vector<std::string> comandoDoPar(const Relay& relay, const std::string& publicKey,
                                      const std::string& address) {
  std::vector<std::string> command = relay.comando;
  for (const char* part : {"wg", "set"})
    command.emplace_back(part);
  command.push_back(relay.interface);
  command.emplace_back("peer");
  command.push_back(publicKey);
  command.emplace_back("allowed-ips");
  command.push_back(address + "/32");
  return command;
}

Result<> autorizarPar(const Relay& relay, const std::string& publicKey,
                      const std::string& address) {
  std::vector<std::string> command = comandoDoPar(relay, publicKey, address);
  std::string program = command.front();
  command.erase(command.begin());
  Execucao run = runHidden(program, command, prazoDoPar);
  if (run.ok()) return {};
  std::string output(trimSpace(run.saida));
  if (output.size() > saidaMaxima) output = output.substr(0, saidaMaxima) + "…";
  std::string message = "o servidor " + relay.id + " não aceitou o PC: " + run.erro->mensagem;
  if (!output.empty()) message += ": " + output;
  return falha(message);
}

} // namespace rivanto::registro
