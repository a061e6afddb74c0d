// The service's replies: JSON always, and every failure as {"error": "<Portuguese text>"}.
#pragma once

#include <cstddef>
#include <string>

#include "base/http_server.h"
#include "base/json.h"

namespace rivanto::registro {

HttpResponse jsonReply(int status, const Json& body);
HttpResponse errorReply(int status, const std::string& message);
HttpResponse bodyTooLarge(std::size_t limit);

} // namespace rivanto::registro
