// Sockets that child processes never inherit. Tools the program starts (wg-quick and the like)
// would otherwise receive every open descriptor or inheritable handle, the server's loopback
// sockets included. Only the server's translation units include this (it brings in Asio).
#pragma once

#include <functional>
#include <utility> // Boost 1.74 needs it before asio under C++23

#include <boost/asio/ip/tcp.hpp>

namespace rivanto {

// Opens the acceptor's socket for the endpoint's protocol, created already kept from children.
void openPrivate(boost::asio::ip::tcp::acceptor& acceptor,
                 const boost::asio::ip::tcp::endpoint& endpoint, boost::system::error_code& ec);

using AcceptedHandler =
    std::function<void(boost::system::error_code, boost::asio::ip::tcp::socket)>;
// Accepts the next connection; the socket handed over is kept from children.
void acceptPrivate(boost::asio::ip::tcp::acceptor& acceptor, AcceptedHandler done);

} // namespace rivanto
