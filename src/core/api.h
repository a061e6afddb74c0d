// The local API frame: every route needs the per-run token and refuses pages of other origins,
// both settled from the header before any body is read; a handler returns a value (200, JSON)
// or an error (400, {"error": message}).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/erro.h"
#include "base/http_server.h"
#include "base/json.h"

namespace rivanto {

class App;

using RouteHandler = std::function<Result<Json>(const HttpRequest&)>;
// A handler whose value is already the reply text, as encodeApiJson writes it (the state poll).
using EncodedRouteHandler = std::function<Result<std::string>(const HttpRequest&)>;
// Wraps a route handler with the frame (token, origin, body limit, reply rules).
using WithToken = std::function<HttpRoute(RouteHandler)>;

// Longer bodies are answered 413 before they are read.
inline constexpr std::size_t connectionBodyLimit = 65536;
inline constexpr std::size_t settingsBodyLimit = 4096;

// 16 random bytes as 32 lowercase hexadecimal digits.
std::string newRunToken();
// Compares in constant time for equal lengths, so the token cannot be guessed byte by byte.
bool tokenMatches(std::string_view given, std::string_view token);
HttpRoute withToken(const std::string& token, RouteHandler handler,
                    std::size_t bodyLimit = connectionBodyLimit);
HttpRoute withTokenEncoded(const std::string& token, EncodedRouteHandler handler,
                           std::size_t bodyLimit = connectionBodyLimit);

// Registers every API route of the program on the router.
void routes(App& app, HttpRouter& router, const std::string& token);

} // namespace rivanto
