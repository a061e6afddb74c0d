#include "base/private_socket.h"

#include <windows.h>
#include <winsock2.h>

namespace rivanto {

using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

static error_code lastError() {
  return error_code(static_cast<int>(::GetLastError()), boost::system::system_category());
}

void openPrivate(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, error_code& ec) {
  int family = endpoint.protocol().family();
  SOCKET s = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
    // Systems older than the flag refuse it: create, then mark before anything else.
    s = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s != INVALID_SOCKET &&
        !::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0)) {
      ec = lastError();
      ::closesocket(s);
      return;
    }
  }
  if (s == INVALID_SOCKET) {
    ec = error_code(::WSAGetLastError(), boost::system::system_category());
    return;
  }
  acceptor.assign(endpoint.protocol(), s, ec);
  if (ec) ::closesocket(s);
}

// Windows has no accept that marks the new socket: it is marked as soon as it is handed over.
// Children started through the process runner name the handles they inherit, so none of them
// can catch it in between.
void acceptPrivate(tcp::acceptor& acceptor, AcceptedHandler done) {
  acceptor.async_accept([done = std::move(done)](error_code ec, tcp::socket socket) mutable {
    if (!ec && !::SetHandleInformation(
                   reinterpret_cast<HANDLE>(static_cast<SOCKET>(socket.native_handle())),
                   HANDLE_FLAG_INHERIT, 0)) {
      ec = lastError();
      error_code ignored;
      socket.close(ignored);
    }
    done(ec, std::move(socket));
  });
}

} // namespace rivanto
