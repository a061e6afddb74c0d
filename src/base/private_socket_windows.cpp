#include "base/private_socket.h"

#include <windows.h>
#include <winsock2.h>

#include <string>

namespace rivanto {

static std::string socketError(int code) {
  return "erro de socket " + std::to_string(code);
}

Result<NativeSocket> openPrivateSocket(int family) {
  SOCKET s = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
    // Systems older than the flag refuse it: create, then mark before anything else runs here.
    s = ::WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s != INVALID_SOCKET &&
        !::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0)) {
      DWORD code = ::GetLastError();
      ::closesocket(s);
      return falha(socketError(static_cast<int>(code)));
    }
  }
  if (s == INVALID_SOCKET) return falha(socketError(::WSAGetLastError()));
  return static_cast<NativeSocket>(s);
}

Result<std::optional<NativeSocket>> acceptPrivate(NativeSocket listener) {
  SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) {
    int code = ::WSAGetLastError();
    if (code == WSAEWOULDBLOCK || code == WSAECONNRESET || code == WSAEINTR)
      return std::optional<NativeSocket>();
    return falha(socketError(code));
  }
  // Windows has no accept that marks the new socket: mark it at once. Child processes started
  // with an explicit handle list (the process runner) never see it even in between.
  if (!::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0)) {
    DWORD code = ::GetLastError();
    ::closesocket(s);
    return falha(socketError(static_cast<int>(code)));
  }
  return static_cast<NativeSocket>(s);
}

void closeNativeSocket(NativeSocket socket) {
  ::closesocket(static_cast<SOCKET>(socket));
}

} // namespace rivanto
