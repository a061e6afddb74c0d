/*
 * Platform-independent half of RivantoProcess: it picks the startup line out of the captured
 * output and sends HTTP requests to the running program. awaitAddress fills url_, address_ and
 * token_, which get and post then read, so each platform's constructor calls it once after
 * spawning. The per-platform readOutput appends to output_. postJson and state add JSON parsing on
 * top of post and get.
 */
#include "integration/rivanto_process.h"

#include "base/filestore.h"

namespace rivanto::testing {

void RivantoProcess::awaitAddress() {
  const std::string marker = "Rivanto aberto em ";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    auto at = output_.find(marker);
    if (at != std::string::npos && output_.find('\n', at) != std::string::npos) {
      url_ = output_.substr(at + marker.size(), output_.find('\n', at) - at - marker.size());
      if (!url_.empty() && url_.back() == '\r') url_.pop_back();
      auto hostStart = url_.find("//") + 2;
      address_ = url_.substr(hostStart, url_.find('/', hostStart) - hostStart);
      token_ = url_.substr(url_.find("?t=") + 3);
      return;
    }
    // If the output ends or the deadline passes, address_ stays empty, so started() reports false.
    if (!readOutput(std::chrono::milliseconds(100))) return; // ended before printing
  }
}

Reply RivantoProcess::get(const std::string& path, bool withToken) const {
  std::map<std::string, std::string> headers;
  if (withToken) headers["X-Zuvel-Token"] = token_;
  return httpRequest(address_, "GET", path, headers);
}

Reply RivantoProcess::post(const std::string& path, const std::string& body, bool withToken) const {
  std::map<std::string, std::string> headers{{"Content-Type", "application/json"}};
  if (withToken) headers["X-Zuvel-Token"] = token_;
  return httpRequest(address_, "POST", path, headers, body);
}

Json RivantoProcess::postJson(const std::string& path, const Json& body, std::string* error) const {
  Reply reply = post(path, body.dump());
  // Parsed without exceptions, so a body that is not JSON does not throw here.
  Json parsed = Json::parse(reply.body, nullptr, false);
  // A non-200 reply with no "error" field reports "?".
  if (error) *error = reply.status == 200 ? "" : parsed.value("error", "?");
  return parsed;
}

Json RivantoProcess::state() const {
  return Json::parse(get("/api/state").body, nullptr, false);
}

// A missing or unreadable file reads as "".
std::string readText(const std::string& path) {
  return readFile(path).value_or("");
}

} // namespace rivanto::testing
