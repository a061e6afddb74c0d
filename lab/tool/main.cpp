#include <cstdio>
#include <cstring>
#include <map>

#include "comandos.h"

namespace {

const std::map<std::string, int (*)(const lab::Args&)> commands = {
    {"atraso", lab::atraso}, {"ponte", lab::ponte},       {"eco", lab::eco},
    {"jogo", lab::jogo},     {"pergunta", lab::pergunta}, {"init", lab::init},
};

} // namespace

int main(int argc, char** argv) {
  // The game simulator runs under a game's executable name (argv[0]), so the command is argv[1].
  if (argc >= 2) {
    auto found = commands.find(argv[1]);
    if (found != commands.end()) return found->second(lab::Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "uso: rivanto-lab atraso FILA... | ponte PORTA NETNS | eco PORTA... |\n"
                       "      jogo IP:PORTA... | pergunta IP:PORTA [TEXTO] | init\n");
  return 2;
}
