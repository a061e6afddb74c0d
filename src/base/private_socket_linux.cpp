#include "base/private_socket.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rivanto {

Result<NativeSocket> openPrivateSocket(int family) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return falha(std::strerror(errno));
  return static_cast<NativeSocket>(fd);
}

Result<std::optional<NativeSocket>> acceptPrivate(NativeSocket listener) {
  int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) return static_cast<NativeSocket>(fd);
  switch (errno) {
  case EAGAIN:
#if EAGAIN != EWOULDBLOCK
  case EWOULDBLOCK:
#endif
  case EINTR:
  case ECONNABORTED:
  case EPROTO:
    return std::optional<NativeSocket>();
  default:
    return falha(std::strerror(errno));
  }
}

void closeNativeSocket(NativeSocket socket) {
  ::close(static_cast<int>(socket));
}

} // namespace rivanto
