/*
 * Looks up a host name within a time limit by running Boost.Asio's blocking resolver on a detached
 * thread, then waiting on a condition variable for it to report. The state is held through a
 * shared_ptr, so a thread still running after the caller gave up writes into memory that stays
 * alive until that thread ends.
 */
#include "base/resolve.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace rivanto {

Result<std::vector<std::string>> resolveName(const std::string& host,
                                             std::chrono::milliseconds limit) {
  struct Lookup {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Result<std::vector<std::string>> result = std::vector<std::string>{};
  };
  auto lookup = std::make_shared<Lookup>();
  // host is captured by copy because the caller's string may be gone before the thread finishes.
  std::thread([lookup, host] {
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code error;
    auto answers = resolver.resolve(host, "", error);
    Result<std::vector<std::string>> result = std::vector<std::string>{};
    if (error) {
      result = falha(error.message());
    } else {
      for (const auto& answer : answers) {
        std::string text = answer.endpoint().address().to_string();
        // Each address is kept once, at its first position.
        if (std::find(result->begin(), result->end(), text) == result->end())
          result->push_back(text);
      }
    }
    std::lock_guard lock(lookup->mu);
    lookup->result = std::move(result);
    lookup->done = true;
    lookup->cv.notify_all();
  }).detach();

  std::unique_lock lock(lookup->mu);
  // The predicate covers spurious wakeups and a result that arrives before the wait begins; on
  // timeout the thread keeps running and its answer is dropped.
  if (!lookup->cv.wait_for(lock, limit, [&] { return lookup->done; }))
    return falha("a busca do nome demorou demais");
  // The copy is made while the lock is still held, so it cannot race the thread's write.
  return lookup->result;
}

} // namespace rivanto
