// A remote UDP endpoint of the game, from a capture or the socket table, and its row in the
// live flow table.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace rivanto {

struct Flow {
  std::string IP;
  int Port = 0;  // remote
  int Local = 0; // local port
  std::int64_t Bytes = 0;
  std::int64_t Pkts = 0;
};

struct LiveFlow {
  Flow flow;
  std::string Proc;
  double Rate = 0;                                // bytes per second in the latest capture
  std::chrono::system_clock::time_point RateAt{}; // zero when never measured
  std::chrono::system_clock::time_point First{};
  std::chrono::system_clock::time_point Last{};
};

} // namespace rivanto
