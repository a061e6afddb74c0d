// The commands of rivanto-lab; each takes its own arguments and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace lab {

using Args = std::vector<std::string>;

int atraso(const Args& args);   // holds NFQUEUE packets: queue N waits N milliseconds
int ponte(const Args& args);    // forwards a loopback port into another network namespace
int eco(const Args& args);      // game server: echoes UDP, saying whom it heard
int jogo(const Args& args);     // game simulator: keeps sending UDP to its servers
int pergunta(const Args& args); // asks a game server once and prints the answer
int init(const Args& args);     // first process of a node: reaps orphans until killed

} // namespace lab
