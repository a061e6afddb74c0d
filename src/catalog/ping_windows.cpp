#include "catalog/ping.h"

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

std::once_flag icmpOnce;
HANDLE icmpHandle = INVALID_HANDLE_VALUE;

// Opened once for the whole process; a failure is final, as the system would fail again.
HANDLE icmp() {
  std::call_once(icmpOnce, [] { icmpHandle = IcmpCreateFile(); });
  return icmpHandle;
}

} // namespace

Result<std::chrono::microseconds> pingOnce(const std::string& address,
                                           std::chrono::milliseconds timeout) {
  HANDLE handle = icmp();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return falha("IcmpCreateFile falhou");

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
  if (icmpHandle != nullptr && icmpHandle != INVALID_HANDLE_VALUE) {
    IcmpCloseHandle(icmpHandle);
    icmpHandle = INVALID_HANDLE_VALUE;
  }
}

} // namespace rivanto
