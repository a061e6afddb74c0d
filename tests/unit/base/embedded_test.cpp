/*
 * Checks the embedded file tables: path lookup for the interface, the replies and content types
 * built from it, and that the WireGuard files sit in a separate table that lookup never reaches.
 */
#include "base/embedded.h"

#include <gtest/gtest.h>

#include "base/http_server.h"

namespace rivanto {
namespace {

TEST(Embedded, ServesTheInterfaceFilesAndNothingElse) {
  const EmbeddedFile* index = findEmbedded("/");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->path, "index.html");
  EXPECT_NE(index->data.find("<"), std::string_view::npos);
  // The query string is ignored when matching.
  EXPECT_EQ(findEmbedded("/index.html?t=abc"), index);
  // Only exact interface paths match: traversal, dot segments, doubled, trailing or back slashes,
  // a missing leading slash and the empty path all miss.
  for (const char* path : {"/nada.js", "/../CMakeLists.txt", "/x/../index.html", "/./index.html",
                           "//index.html", "/index.html/", "\\index.html", "index.html", ""})
    EXPECT_EQ(findEmbedded(path), nullptr) << path;
}

TEST(Embedded, ReplyCarriesTheContentTypeOrNotFound) {
  HttpRequest request{"GET", "/", "", {}};
  HttpResponse found = serveEmbeddedFile(request);
  EXPECT_EQ(found.status, 200);
  EXPECT_EQ(found.contentType, "text/html; charset=utf-8");
  request.target = "/../../etc/passwd";
  EXPECT_EQ(serveEmbeddedFile(request).status, 404);
  EXPECT_EQ(contentTypeFor("fontes/a.woff2"), "font/woff2");
  EXPECT_EQ(contentTypeFor("app.js"), "text/javascript; charset=utf-8");
  // An unknown extension falls back to plain text.
  EXPECT_EQ(contentTypeFor("mundo.path"), "text/plain; charset=utf-8");
}

// The WireGuard folder travels in a table of its own: the interface never serves it.
TEST(Embedded, TheWireGuardFolderIsEmbeddedApartFromTheInterface) {
  // Set only when LEIA.txt is present and mentions WireGuard.
  bool note = false;
  for (const EmbeddedFile& file : embeddedWireGuardFiles()) {
    EXPECT_TRUE(file.path.starts_with("wireguard/")) << file.path;
    if (file.path == "wireguard/LEIA.txt")
      note = file.data.find("WireGuard") != std::string_view::npos;
  }
  EXPECT_TRUE(note);
  EXPECT_EQ(findEmbedded("/wireguard/LEIA.txt"), nullptr);
  EXPECT_EQ(findEmbedded("/LEIA.txt"), nullptr);
}

} // namespace
} // namespace rivanto
