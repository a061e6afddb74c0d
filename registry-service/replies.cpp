/*
 * Builds the service's HTTP replies: a JSON body ending in a newline with no extra headers,
 * failures as an "error" member, and a 413 that names the byte limit.
 */
#include "replies.h"

namespace rivanto::registro {

HttpResponse jsonReply(int status, const Json& body) {
  return HttpResponse{status, "application/json", encodeJson(body) + "\n", {}};
}

HttpResponse errorReply(int status, const std::string& message) {
  return jsonReply(status, Json{{"error", message}});
}

HttpResponse bodyTooLarge(std::size_t limit) {
  return errorReply(413, "pedido grande demais (limite de " + std::to_string(limit) + " bytes)");
}

} // namespace rivanto::registro
