// The first process of a node's process namespace. Orphans (wireguard-go daemonizes itself) are
// handed to it, and it reaps them so they do not stay as zombies; it ends only when killed, and
// its death ends every process of the node.
#include <csignal>

#include <sys/wait.h>

#include "comandos.h"

namespace lab {

namespace {

void onChild(int) {}

} // namespace

int init(const Args&) {
  sigset_t childOnly, none;
  sigemptyset(&childOnly);
  sigaddset(&childOnly, SIGCHLD);
  sigemptyset(&none);
  struct sigaction action {};
  action.sa_handler = onChild;
  sigaction(SIGCHLD, &action, nullptr);
  sigprocmask(SIG_BLOCK, &childOnly, nullptr);
  for (;;) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    sigsuspend(&none);
  }
}

} // namespace lab
