// Sockets that child processes never inherit. Tools the program starts (wg-quick and the like)
// would otherwise receive every open descriptor or inheritable handle, the server's loopback
// sockets included; the sockets are created and accepted already marked, so no child started
// by another thread in between can catch them.
#pragma once

#include <cstdint>
#include <optional>

#include "base/erro.h"

namespace rivanto {

// A native socket (a descriptor on Linux, a SOCKET on Windows) in a portable type.
using NativeSocket = std::uintptr_t;

// A new TCP socket of the address family (the system's AF_ value), ready for bind and listen.
Result<NativeSocket> openPrivateSocket(int family);
// Accepts one pending connection on a non-blocking listener; nothing when none is pending (or
// the one pending went away meanwhile).
Result<std::optional<NativeSocket>> acceptPrivate(NativeSocket listener);
// For a socket that never reached the object that would close it.
void closeNativeSocket(NativeSocket socket);

} // namespace rivanto
