// rivanto-registro: the service's registry (relay access, versions, notices, tickets).
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
  return rivanto::registro::executar(std::vector<std::string>(argv + 1, argv + argc));
}
