// Start-up: elevation, log, single instance, the App, the loopback server and the window.
#include <cstdio>

#include "base/datadir.h"
#include "base/environment.h"
#include "base/http_server.h"
#include "base/log.h"
#include "core/api.h"
#include "core/app.h"
#include "core/console.h"
#include "core/elevate.h"
#include "core/interrupt.h"
#include "core/lifecycle.h"
#include "core/open_window.h"
#include "tunnel/tunnel.h"
#include "window/window.h"

using namespace rivanto;

#ifdef RIVANTO_COVERAGE
extern "C" void __gcov_dump();
#endif

int main(int argc, char** argv) {
  usarConsoleDoPai();
  std::vector<std::string> args = commandLineArgs(argc, argv);
  if (!ensureAdmin(args)) return 0;

  openLog(dataFile("zuvel.log"));
  logf("Rivanto %s iniciando (admin=%s, wireguard=%s) %s", appVersion(),
       isElevated() ? "true" : "false", wireguardExe().empty() ? "false" : "true", versionMarker());

  if (!runUpdateHooks(args)) return 0; // handed over to a newer executable
  closeOtherInstances();
  startValveRouteTasks();

  auto app = newApp(Ambiente::real());
  // From here on Ctrl+C or a termination request ends the program through its shutdown.
  onInterrupt([&app] { app->shutdown(); });
  app->run();

  std::string token = newRunToken();
  auto server = HttpServer::listen("127.0.0.1", 0);
  if (!server) {
    logf("listen: %s", server.error().mensagem.c_str());
    return 1;
  }
  HttpRouter router;
  router.fallback(serveEmbeddedFile);
  routes(*app, router, token);

  std::string address = "http://" + (*server)->address() + "/?t=" + token;
  logf("interface em %s", address.c_str());
  std::printf("Rivanto aberto em %s\n", address.c_str());
  std::fflush(stdout);

  (*server)->serve(router);

  std::jthread fallbackWindow;
  if (getEnv("ZUVEL_NO_WINDOW").empty()) {
    if (showWindow(address, app->quit)) {
      app->shutdown();
    } else {
      fallbackWindow = std::jthread([address] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        openWindow(address);
      });
    }
  }

  app->quit.esperar();
  (*server)->close();
  shutdownSequence(*app);
  logf("Rivanto encerrado");
  closeLog();
  std::fflush(nullptr);
#ifdef RIVANTO_COVERAGE
  __gcov_dump(); // the quick exit below skips the counters' own flush
#endif
  std::_Exit(0); // remaining tasks end with the process
}
