#include "base/private_socket.h"

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rivanto {

using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

void openPrivate(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, error_code& ec) {
  int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    ec = error_code(errno, boost::system::system_category());
    return;
  }
  acceptor.assign(endpoint.protocol(), fd, ec);
  if (ec) {
    ::close(fd);
    return;
  }
  acceptor.non_blocking(true, ec); // accept4 below must not wait
}

// Waits until a connection is pending, then takes it with accept4, which marks it close-on-exec
// in the same call: no child started by another thread in between can catch it.
void acceptPrivate(tcp::acceptor& acceptor, AcceptedHandler done) {
  acceptor.async_wait(tcp::acceptor::wait_read, [&acceptor, done](error_code ec) mutable {
    tcp::socket socket(acceptor.get_executor());
    if (ec) return done(ec, std::move(socket));
    int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        return acceptPrivate(acceptor, std::move(done)); // gone meanwhile: wait again
      return done(error_code(errno, boost::system::system_category()), std::move(socket));
    }
    tcp::endpoint local = acceptor.local_endpoint(ec);
    if (!ec) socket.assign(local.protocol(), fd, ec);
    if (ec) ::close(fd);
    done(ec, std::move(socket));
  });
}

} // namespace rivanto
