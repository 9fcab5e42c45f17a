#include "platform/net/HttpServer.h"

#include <fcntl.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <thread>
#include <vector>

#include "platform/net/HttpConnection.h"

namespace platform::net {

using namespace detail;

namespace {

// Keeps the socket from leaking into programs the process starts.
void closeOnExec(int descriptor) { ::fcntl(descriptor, F_SETFD, ::fcntl(descriptor, F_GETFD) | FD_CLOEXEC); }

// How long connections told to end at once may take to be gone before the threads stop.
constexpr std::chrono::milliseconds kLastCall{1500};

}  // namespace

struct HttpServer::Core {
  Core(HttpService& service, Options options)
      : shared(std::make_shared<ServerShared>(service, std::move(options))),
        acceptor(asio::make_strand(io)),
        retry(acceptor.get_executor()) {}

  void accept() {
    acceptor.async_accept(asio::make_strand(io), peerEndpoint, [this](beast::error_code error, tcp::socket socket) {
      if (shared->stopping || !acceptor.is_open()) return;
      if (error) {
        // Out of descriptors, say: try again shortly rather than spin.
        retry.expires_after(std::chrono::milliseconds(100));
        retry.async_wait([this](beast::error_code cancelled) {
          if (!cancelled && !shared->stopping) accept();
        });
        return;
      }
      closeOnExec(socket.native_handle());
      admit(std::move(socket), peerEndpoint.address());
      accept();
    });
  }

  // Serves `socket` unless the server or the peer's address holds all it may, or the address
  // is over its rate of new connections. A trusted proxy's connection is rated and claims its
  // address's place later (see HttpConnection).
  void admit(tcp::socket socket, const asio::ip::address& address) {
    beast::error_code error;
    if (shared->openConnections() >= shared->options.maxConnections) {
      socket.close(error);
      return;
    }
    const IpAddress peer =
        address.is_v4() ? IpAddress::v4(address.to_v4().to_bytes()) : IpAddress::v6(address.to_v6().to_bytes());
    std::optional<ConnectionsPerAddress::Claim> claim;
    if (!shared->trustedProxies.contains(peer)) {
      const std::string text = peer.text();
      if (!shared->newConnections.admit(text, ConnectionRatePerAddress::Clock::now())) {
        // A reset: nothing more to send, and no TIME_WAIT left behind on this side.
        socket.set_option(asio::socket_base::linger(true, 0), error);
        socket.close(error);
        return;
      }
      claim = shared->perAddress.claim(text);
      if (!claim) {
        socket.close(error);
        return;
      }
    }
    socket.set_option(tcp::no_delay(true), error);
    auto connection = std::make_shared<HttpConnection>(std::move(socket), shared, peer, std::move(claim));
    shared->enroll(connection.get(), connection);
    connection->start();
  }

  asio::io_context io;
  std::shared_ptr<ServerShared> shared;
  tcp::acceptor acceptor;
  // Where the connection being accepted comes from (one accept is under way at a time).
  tcp::endpoint peerEndpoint;
  asio::steady_timer retry;
  std::vector<std::thread> threads;
  uint16_t port = 0;
  bool running = false;
};

HttpServer::HttpServer(HttpService& service, Options options) : core_(std::make_unique<Core>(service, std::move(options))) {}

HttpServer::~HttpServer() { stop(); }

uint16_t HttpServer::port() const { return core_->port; }

Result<void> HttpServer::start() {
  Result<void> listening = listen();
  if (listening.ok()) serve();
  return listening;
}

Result<void> HttpServer::listen() {
  const Options& options = core_->shared->options;
  auto trusted = AddressSet::parse(options.trustedProxies);
  if (!trusted.ok()) return invalid("the trusted proxies: " + trusted.error());
  core_->shared->trustedProxies = std::move(trusted).value();
  beast::error_code failure;
  const auto address = asio::ip::make_address(options.address, failure);
  const tcp::endpoint endpoint(address, options.port);
  auto& acceptor = core_->acceptor;
  if (!failure) acceptor.open(endpoint.protocol(), failure);
  if (!failure) acceptor.set_option(asio::socket_base::reuse_address(true), failure);
  if (!failure) acceptor.bind(endpoint, failure);
  if (!failure) acceptor.listen(asio::socket_base::max_listen_connections, failure);
  if (failure) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return unavailable("cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " +
                       failure.message());
  }
  closeOnExec(acceptor.native_handle());
  core_->port = acceptor.local_endpoint().port();
  return {};
}

void HttpServer::serve() {
  core_->accept();
  core_->running = true;
  for (unsigned i = 0; i < std::max(1u, core_->shared->options.threads); ++i) {
    core_->threads.emplace_back([core = core_.get()] { core->io.run(); });
  }
}

void HttpServer::stop(std::chrono::milliseconds grace) {
  Core& core = *core_;
  if (!core.running) {
    beast::error_code ignored;
    core.acceptor.close(ignored);
    return;
  }
  core.running = false;
  auto& shared = *core.shared;
  shared.stopping = true;
  asio::post(core.acceptor.get_executor(), [&core] {
    beast::error_code ignored;
    core.acceptor.close(ignored);
    core.retry.cancel();
  });
  const auto tell = [&shared](bool letAnswerFinish) {
    for (const auto& connection : shared.snapshot()) {
      shared.gate->post(connection->executor(), [connection, letAnswerFinish] { connection->stop(letAnswerFinish); });
    }
  };
  tell(true);
  if (!shared.waitUntilNoneOpen(grace)) {
    tell(false);
    shared.waitUntilNoneOpen(kLastCall);
  }
  shared.gate->close();
  core.io.stop();
  for (auto& thread : core.threads) thread.join();
  core.threads.clear();
}

}  // namespace platform::net
