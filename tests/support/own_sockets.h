// This process's own sockets bound to a port, and whether each is kept from child processes, for
// tests that check a server's sockets do not leak into the tools the program starts.
#pragma once

#include <vector>

namespace rivanto::testing {

struct OwnSocket {
  unsigned long long id = 0;     // the descriptor (Linux) or handle (Windows)
  bool keptFromChildren = false; // close-on-exec (Linux) or not inheritable (Windows)
};

// Every socket of this process whose local port is `port`: a server's listener and the
// connections it accepted (a client's own socket has another local port).
std::vector<OwnSocket> socketsOnPort(int port);

} // namespace rivanto::testing
