// The App's side of the relay ranking: it hands the ranking what it holds under mu.
#include "core/app.h"

namespace rivanto {

// Fills the inputs with pointers into settings, the probes and the baseline rather than copies, so
// the result is valid only while mu stays held and those members stay unchanged.
RouteInputs App::routeInputs(const std::set<std::string>* imported) const {
  RouteInputs in;
  in.calib = &settings.Calib;
  in.choice = &settings.Choice;
  // A server with no probe gives nullptr; servers on one host share the one probe the constructor
  // built for that host.
  in.serverProbe = [this](const Server& server) -> const Probe* {
    auto it = serverProbes.find(server.ID);
    return it == serverProbes.end() ? nullptr : it->second.get();
  };
  // Readiness comes from the caller's `imported` set when given, so repeated checks skip the
  // store.
  if (imported)
    in.ready = [imported](const std::string& id) { return imported->contains(id); };
  else
    in.ready = serverConfImported;
  in.gameProbe = gameProbe.get();
  in.connected = connected;
  in.connectedGame = connectedGame;
  in.connectedServer = connectedServer;
  in.baseline = baseline ? &*baseline : nullptr;
  return in;
}

// Each of these three wrappers builds fresh inputs that read readiness from the store, and must be
// called with mu held.
std::vector<Option> App::options(const Game& game) {
  return rivanto::options(game, routeInputs());
}

RelayChoice App::choiceFor(const Game& game) {
  return rivanto::choiceFor(game, routeInputs());
}

double App::directMs(const Game& game) {
  return rivanto::directMs(game, routeInputs());
}

} // namespace rivanto
