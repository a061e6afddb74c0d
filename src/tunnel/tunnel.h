// The single tunnel "zuvel". The program does not build it: WireGuard's own tools run it from the
// configuration file "zuvel.conf" in the data folder, and this module drives those tools and asks
// the system whether the tunnel exists and runs.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/erro.h"
#include "tunnel/conf.h"

namespace rivanto {

// WireGuard names the tunnel after its configuration file, so the file is always "zuvel.conf".
inline constexpr const char* tunnelName = "zuvel";

// Full path of the WireGuard executable; empty when WireGuard is not installed.
std::string wireguardExe();

// Writes "zuvel.conf", replaces any tunnel that exists with one run from it and returns once it
// runs (about 5 seconds at most). Bring-ups and take-downs run one at a time. When the old tunnel
// will not go, nothing new is installed and the take-down's error is returned.
Result<> tunnelUp(const std::string& confText);
// Takes the tunnel down when it exists and waits (about 5 seconds at most) until it is gone.
// A tunnel still there after the wait is an error carrying the tool's output: the game's traffic
// still goes through the relay, so nobody may be told it was disconnected.
Result<> tunnelDown();

// Neither takes the bring-up lock, so a state poll never waits for a bring-up.
bool tunnelExists();
bool tunnelRunning();
// The tunnel's byte counters; 0 and 0 when they cannot be read.
Transfer tunnelTransfer();

// The pause between two looks at the tunnel's state (250 ms each); tests replace it so that a
// time-out costs no real time. Returns the pause it replaced.
using TunnelPause = std::function<void(std::chrono::milliseconds)>;
TunnelPause setTunnelPause(TunnelPause pause);

} // namespace rivanto
