// An HTTP transport that records every request and answers from a queue the test fills; an
// empty queue answers a transport failure.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "base/http_client.h"

namespace rivanto::testing {

class FakeTransport : public HttpTransport {
public:
  Result<IncomingReply> roundTrip(const OutgoingRequest& request) override {
    std::lock_guard lock(mu_);
    requests.push_back(request);
    if (answers.empty()) return falha("conexão recusada");
    Result<IncomingReply> next = answers.front();
    if (answers.size() > 1 || !keepLast) answers.pop_front();
    return next;
  }

  void answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    answers.push_back(IncomingReply{status, {}, std::move(body), false});
  }
  void fail(std::string message) {
    std::lock_guard lock(mu_);
    answers.push_back(std::unexpected(Erro{std::move(message)}));
  }
  std::vector<OutgoingRequest> sent() {
    std::lock_guard lock(mu_);
    return requests;
  }

  std::deque<Result<IncomingReply>> answers;
  std::vector<OutgoingRequest> requests;
  std::vector<TlsCheck> checks; // the TLS checks transports were made with
  bool keepLast = false;        // the last answer repeats instead of running out

private:
  std::mutex mu_;
};

} // namespace rivanto::testing
