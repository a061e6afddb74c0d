// A DNS server stand-in on a loopback address, run inside the test process: it keeps every query
// it receives and answers as told (or never), so the DNS timing meets real UDP on both targets.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility> // Boost 1.74 needs it before asio under C++23
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace rivanto::testing {

class FakeDNS {
public:
  enum class Modo {
    responde,     // one answer with the query's ID
    calado,       // never answers
    outroIdAntes, // first an answer with another ID, then the right one
    soOutroId,    // only an answer with another ID
    soCurto,      // only an 11-byte datagram that starts with the right ID
  };

  // Port 0 lets the system choose one; `atraso` delays every answer after the query arrives.
  FakeDNS(const std::string& ip, Modo modo, std::chrono::milliseconds atraso = {},
          std::uint16_t porta = 0)
      : modo_(modo), atraso_(atraso), socket_(io_) {
    boost::system::error_code erro;
    boost::asio::ip::udp::endpoint local(boost::asio::ip::make_address(ip, erro), porta);
    if (!erro) socket_.open(local.protocol(), erro);
    if (!erro) socket_.bind(local, erro);
    if (erro) {
      erro_ = erro.message();
      return;
    }
    ler();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~FakeDNS() {
    io_.stop();
    if (thread_.joinable()) thread_.join();
  }
  FakeDNS(const FakeDNS&) = delete;
  FakeDNS& operator=(const FakeDNS&) = delete;

  // Empty when the address could be bound; otherwise why not.
  const std::string& erro() const { return erro_; }
  std::uint16_t porta() const { return socket_.local_endpoint().port(); }
  std::vector<std::string> perguntas() const {
    std::lock_guard lock(mu_);
    return perguntas_;
  }

private:
  void ler() {
    socket_.async_receive_from(
        boost::asio::buffer(buffer_), remetente_,
        [this](boost::system::error_code e, std::size_t n) {
          if (e) return;
          std::string pergunta(buffer_, n);
          {
            std::lock_guard lock(mu_);
            perguntas_.push_back(pergunta);
          }
          auto timer = std::make_shared<boost::asio::steady_timer>(io_, atraso_);
          auto para = remetente_;
          timer->async_wait([this, timer, pergunta, para](boost::system::error_code) {
            responder(pergunta, para);
          });
          ler();
        });
  }

  void responder(std::string resposta, const boost::asio::ip::udp::endpoint& para) {
    if (modo_ == Modo::calado || resposta.size() < 12) return;
    resposta[2] = static_cast<char>(0x81); // a response, recursion desired and available
    resposta[3] = static_cast<char>(0x80);
    boost::system::error_code ignorado;
    if (modo_ == Modo::outroIdAntes || modo_ == Modo::soOutroId) {
      std::string outra = resposta;
      outra[1] = static_cast<char>(outra[1] ^ 1);
      socket_.send_to(boost::asio::buffer(outra), para, 0, ignorado);
    }
    if (modo_ == Modo::soCurto) {
      socket_.send_to(boost::asio::buffer(resposta.substr(0, 11)), para, 0, ignorado);
      return;
    }
    if (modo_ != Modo::soOutroId) socket_.send_to(boost::asio::buffer(resposta), para, 0, ignorado);
  }

  Modo modo_;
  std::chrono::milliseconds atraso_;
  boost::asio::io_context io_;
  boost::asio::ip::udp::socket socket_;
  boost::asio::ip::udp::endpoint remetente_;
  char buffer_[1500];
  mutable std::mutex mu_;
  std::vector<std::string> perguntas_;
  std::string erro_;
  std::thread thread_;
};

} // namespace rivanto::testing
