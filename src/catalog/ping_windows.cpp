#include "catalog/ping.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include "base/ipaddr.h"

namespace rivanto {

namespace {

// The process-wide ICMP handle, opened at the first echo. Each echo borrows it for as long as it
// waits for its reply; closing waits until no echo holds it, and no echo borrows it afterwards,
// so the system never gets a closed handle (or one reused for something else).
std::mutex icmpMu;
std::condition_variable icmpReturned;
HANDLE icmpHandle = INVALID_HANDLE_VALUE;
bool icmpOpened = false; // a failure to open is final, as the system would fail again
bool icmpClosed = false;
int icmpBorrowed = 0;

class IcmpBorrow {
public:
  IcmpBorrow() {
    std::lock_guard lock(icmpMu);
    if (icmpClosed) return;
    if (!icmpOpened) {
      icmpHandle = IcmpCreateFile();
      icmpOpened = true;
    }
    if (icmpHandle == nullptr || icmpHandle == INVALID_HANDLE_VALUE) return;
    handle_ = icmpHandle;
    ++icmpBorrowed;
  }
  ~IcmpBorrow() {
    if (!handle_) return;
    std::lock_guard lock(icmpMu);
    if (--icmpBorrowed == 0) icmpReturned.notify_all();
  }
  IcmpBorrow(const IcmpBorrow&) = delete;
  IcmpBorrow& operator=(const IcmpBorrow&) = delete;
  HANDLE handle() const { return handle_; }

private:
  HANDLE handle_ = nullptr;
};

} // namespace

Result<std::chrono::microseconds> pingOnce(const std::string& address,
                                           std::chrono::milliseconds timeout) {
  IcmpBorrow borrowed;
  HANDLE handle = borrowed.handle();
  if (!handle) return falha("IcmpCreateFile falhou");

  auto ipv4 = parseIPv4(address);
  if (!ipv4) return falha("IP inválido");
  IPAddr destination; // network byte order: the four bytes as they are written
  std::memcpy(&destination, ipv4->data(), 4);

  char payload[pingPayloadSize];
  std::memcpy(payload, pingPayload, pingPayloadSize);
  alignas(ICMP_ECHO_REPLY) unsigned char reply[256];
  DWORD waitMs = static_cast<DWORD>(timeout.count() < 0 ? 0 : timeout.count());

  DWORD replies = IcmpSendEcho(handle, destination, payload, static_cast<WORD>(pingPayloadSize),
                               nullptr, reply, sizeof reply, waitMs);
  if (replies == 0) return falha("sem resposta");
  const auto* first = reinterpret_cast<const ICMP_ECHO_REPLY*>(reply);
  if (first->Status != IP_SUCCESS) return falha("sem resposta");
  return std::chrono::milliseconds(first->RoundTripTime);
}

void closeIcmpHandle() {
  std::unique_lock lock(icmpMu);
  icmpClosed = true;
  // Echoes already sent end within their own time-out.
  icmpReturned.wait(lock, [] { return icmpBorrowed == 0; });
  if (icmpHandle != nullptr && icmpHandle != INVALID_HANDLE_VALUE) IcmpCloseHandle(icmpHandle);
  icmpHandle = INVALID_HANDLE_VALUE;
}

} // namespace rivanto
