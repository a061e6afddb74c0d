// The one ICMP echo routine, used by the latency probes and the ping tool.
#pragma once

#include <chrono>
#include <string>

#include "base/erro.h"

namespace rivanto {

// Sends one echo request to a dotted IPv4 address (an IPv4-mapped IPv6 form is accepted) and
// returns the round-trip time in whole milliseconds. Errors: "IcmpCreateFile falhou" when the
// system's ICMP facility cannot be opened, "IP inválido" for anything but an address, "sem
// resposta" when no successful reply came within the time-out.
Result<std::chrono::microseconds> pingOnce(const std::string& address,
                                           std::chrono::milliseconds timeout);

// Releases the process-wide ICMP handle at exit, if one was opened, once the echoes still waiting
// for a reply have ended; echoes asked for afterwards fail with "IcmpCreateFile falhou".
void closeIcmpHandle();

// The payload every echo request carries.
inline constexpr char pingPayload[] = "ZUVELPING0123456789abcdef";
inline constexpr std::size_t pingPayloadSize = sizeof(pingPayload) - 1; // 25 bytes, no NUL

} // namespace rivanto
