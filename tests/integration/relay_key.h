// A relay's access key as the service hands it out, for the tests that import one and connect.
#pragma once

#include <string>

namespace rivanto::testing {

inline const std::string relayKey =
    "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
    "Address = 10.8.0.2/32\nDNS = 1.1.1.1\nMTU = 1380\n\n[Peer]\n"
    "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
    "Endpoint = 192.0.2.20:24820\nAllowedIPs = 0.0.0.0/0\n";

} // namespace rivanto::testing
