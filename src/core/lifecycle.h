// The steps of start-up and shutdown that main wires together.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/app.h"

namespace rivanto {

// Finishes the update applied by the previous run (confirming or refusing its version), records
// the installed version and installs a verified download still waiting. `args` are the program's
// own arguments, which a new version is started with. False when this process handed over to a
// newer executable and must end.
bool runUpdateHooks(const std::vector<std::string>& args);

// Ends other running copies of the program (by its own name, "zuvel.exe" or "rivanto.exe").
void closeOtherInstances();

// Starts one task per game that fetches its live relay ranges; games without a live source
// return at once. No game has a live source wired in yet.
void startValveRouteTasks();

// Builds the App: settings, probes, leftover captures removed, a crashed run's tunnel taken down.
std::unique_ptr<App> newApp(Ambiente ambiente);

// After quit: take the tunnel down and release the ICMP handle.
void shutdownSequence(App& app);

} // namespace rivanto
