/*
 * Registers the local HTTP API that the interface drives. Every route sits behind a gate that
 * accepts only requests from this server's own origin that carry the run token. withTokenEncoded
 * turns a handler's result into a 200 reply with its JSON text, or into a 400 reply whose error
 * member holds the message. withToken adds the encoding step for handlers that return a Json tree.
 * Most routes read the shared body through readReq and change the App under app.mu. They release
 * the lock before connecting and reply with app.state().
 */
#include "core/api.h"

#include <thread>

#include "base/crypto.h"
#include "base/log.h"
#include "base/text.h"
#include "catalog/catalog.h"
#include "catalog/diagnostico.h"
#include "catalog/options.h"
#include "catalog/ping.h"
#include "core/app.h"
#include "pc/rotas_pc.h"
#include "tunnel/conf.h"
#include "update/atualizacao.h"

namespace rivanto {

// 16 random bytes as hex, so 32 characters.
std::string newRunToken() {
  return toHex(randomBytes(16));
}

// Different lengths fail at once. Otherwise every byte pair is XORed into one accumulator, so the
// loop's running time does not depend on where the first difference lies.
bool tokenMatches(std::string_view given, std::string_view token) {
  if (given.size() != token.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  return difference == 0;
}

namespace {

// A page of another origin can send requests here; the browser names that origin. The server has
// already refused any Host but its own names, so the port in Host is this server's.
bool fromOwnOrigin(const HttpRequest& request) {
  std::string origin = request.header("Origin");
  if (origin.empty()) return true; // not sent by a page of another origin
  std::string host = request.header("Host");
  std::string port = host.substr(host.rfind(':') + 1);
  return equalsIgnoreCaseAscii(origin, "http://127.0.0.1:" + port) ||
         equalsIgnoreCaseAscii(origin, "http://localhost:" + port);
}

} // namespace

HttpRoute withTokenEncoded(const std::string& token, EncodedRouteHandler handler,
                           std::size_t bodyLimit) {
  HttpRoute route;
  // Checked as soon as the header is read: a refused request's body is never read.
  route.gate = [token](const HttpRequest& request) -> std::optional<HttpResponse> {
    if (fromOwnOrigin(request) && tokenMatches(request.header("X-Zuvel-Token"), token))
      return std::nullopt;
    // One 403 reply whichever check failed, so a refusal does not tell the origin and token checks
    // apart.
    return HttpResponse{403, "text/plain; charset=utf-8", "proibido\n", {}};
  };
  route.handler = [handler = std::move(handler)](const HttpRequest& request) {
    Result<std::string> result = handler(request);
    // Any handler error becomes a 400 reply whose JSON carries only the error's message.
    if (!result)
      return HttpResponse{
          400, "application/json", encodeApiJson(Json{{"error", result.error().mensagem}}), {}};
    return HttpResponse{200, "application/json", std::move(*result), {}};
  };
  // How much request body the server will read for this route.
  route.bodyLimit = bodyLimit;
  return route;
}

HttpRoute withToken(const std::string& token, RouteHandler handler, std::size_t bodyLimit) {
  return withTokenEncoded(
      token,
      [handler = std::move(handler)](const HttpRequest& request) -> Result<std::string> {
        Result<Json> result = handler(request);
        // Errors pass through unchanged to the 400 reply built above.
        if (!result) return std::unexpected(result.error());
        return encodeApiJson(*result);
      },
      bodyLimit);
}

namespace {

// The body of the connection routes; members that are missing or of the wrong type stay empty.
struct Req {
  std::string Game, Server, Conf;
};

Req readReq(const HttpRequest& request) {
  Req req;
  // Each member is read on its own, so a body naming only game leaves Server and Conf empty.
  Json body = decodeBounded(request.body, connectionBodyLimit);
  readMember(body, "game", req.Game);
  readMember(body, "server", req.Server);
  readMember(body, "conf", req.Conf);
  return req;
}

Json ok() {
  return Json{{"ok", true}};
}

} // namespace

void routes(App& app, HttpRouter& router, const std::string& token) {
  // The lambdas hold token by reference, but each gate copies it by value when its route is built.
  auto wrap = [&token](RouteHandler handler) { return withToken(token, std::move(handler)); };
  auto wrapSettings = [&token](RouteHandler handler) {
    return withToken(token, std::move(handler), settingsBodyLimit);
  };

  // The poll writes its reply text directly, without a Json tree in between.
  router.route("/api/state",
               withTokenEncoded(token, [&app](const HttpRequest&) -> Result<std::string> {
                 return app.stateReply();
               }));

  router.route("/api/select", wrap([&app](const HttpRequest& request) -> Result<Json> {
                 Req req = readReq(request);
                 // An unknown game is refused before app.mu is taken.
                 Game* game = gameByID(req.Game);
                 if (!game) return falha("jogo desconhecido");
                 {
                   // The selection runs under app.mu; app.state() is called only after the lock is
                   // released.
                   std::lock_guard lock(app.mu);
                   if (auto selected = app.selectGameLocked(*game); !selected)
                     return std::unexpected(selected.error());
                 }
                 return app.state();
               }));

  router.route("/api/import", wrap([&app](const HttpRequest& request) -> Result<Json> {
                 Req req = readReq(request);
                 const Server* server = serverByID(req.Server);
                 if (!server) return falha("servidor desconhecido");
                 // The text is stored under the server's confID, which options reads back through
                 // the ready check.
                 if (auto saved = saveServerConf(confID(*server), req.Conf); !saved)
                   return std::unexpected(saved.error());
                 logf("chave importada para %s", req.Server.c_str());
                 return app.state();
               }));

  router.route("/api/connect", wrap([&app](const HttpRequest& request) -> Result<Json> {
                 Req req = readReq(request);
                 {
                   std::lock_guard lock(app.mu);
                   // Cleared before connecting, so an error left from an earlier attempt is not
                   // reported with this attempt's state.
                   app.lastErr.clear();
                 }
                 if (auto connected = app.connect(req.Game, req.Server); !connected)
                   return std::unexpected(connected.error());
                 return app.state();
               }));

  router.route("/api/disconnect", wrap([&app](const HttpRequest&) -> Result<Json> {
                 if (auto down = app.disconnect(true); !down) return std::unexpected(down.error());
                 return app.state();
               }));

  router.route("/api/choose", wrap([&app](const HttpRequest& request) -> Result<Json> {
                 Req req = readReq(request);
                 Game* game = gameByID(req.Game);
                 if (!game) return falha("jogo desconhecido");
                 // Besides a known server id, only "auto" is accepted.
                 if (req.Server != "auto" && !serverByID(req.Server))
                   return falha("servidor desconhecido");
                 bool reconnect = false;
                 std::string chosen;
                 {
                   std::lock_guard lock(app.mu);
                   app.settings.Choice[game->ID] = req.Server;
                   saveSettings(app.settings);
                   bool connectedHere = app.connected && app.connectedGame == game->ID;
                   // Resolved after the new choice is stored. A reconnect is needed only when this
                   // game is connected through a server other than the resolved one.
                   chosen = app.choiceFor(*game).server;
                   reconnect = connectedHere && chosen != app.connectedServer;
                   app.lastErr.clear();
                 }
                 if (reconnect) {
                   // Connecting happens outside app.mu, using the server resolved under it.
                   if (auto switched = app.connect(game->ID, chosen); !switched)
                     return std::unexpected(switched.error());
                 }
                 return app.state();
               }));

  router.route("/api/settings", wrapSettings([&app](const HttpRequest& request) -> Result<Json> {
                 Json body = decodeBounded(request.body, settingsBodyLimit);
                 bool autoConnect = false;
                 // present is false when the member is missing; the settings then stay as they are
                 // but are saved again.
                 bool present = readMember(body, "autoConnect", autoConnect);
                 {
                   std::lock_guard lock(app.mu);
                   if (present) {
                     app.settings.AutoConnect = autoConnect;
                     // An explicit setting clears autoBlocked, whatever value it sets.
                     app.autoBlocked = false;
                   }
                   saveSettings(app.settings);
                 }
                 return app.state();
               }));

  router.route("/api/atualizar", wrap([&app](const HttpRequest&) -> Result<Json> {
                 // Refused unless the update state is "pronta"; the route only signals and replies
                 // at once.
                 if (estadoAtualizacao().Estado != "pronta")
                   return falha("não tem atualização pronta");
                 app.atualizarJa.enviar();
                 return ok();
               }));

  router.route("/api/procurar-atualizacao", wrap([&app](const HttpRequest&) -> Result<Json> {
                 // Signals a new check and replies at once, without waiting for its result.
                 app.procurarJa.enviar();
                 return ok();
               }));

  // The interface's ping tool: every refusal is an ordinary reply the page shows in place.
  router.route("/api/ping", wrap([](const HttpRequest& request) -> Result<Json> {
                 // The target comes from the alvo query parameter, and pingOnce is the echo used.
                 return respostaDoPing(request.query("alvo"), pingOnce);
               }));

  rotasPC(app, router, token);

  router.route("/api/quit", wrap([&app](const HttpRequest&) -> Result<Json> {
                 // The reply leaves first; the program stops a moment later.
                 std::thread([&app] {
                   // The detached thread lets the handler return ok at once, and the 200 ms pause
                   // gives the reply time to be written before app.shutdown() begins.
                   std::this_thread::sleep_for(std::chrono::milliseconds(200));
                   app.shutdown();
                 }).detach();
                 return ok();
               }));
}

} // namespace rivanto
