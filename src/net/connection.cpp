#include "net/connection.h"

#include <algorithm>

#include "platform/clock.h"

namespace vondrel::net {

namespace {

// What is left of a limit that ends at `deadline` (kNoTimeLimit stays so).
int remaining_ms(int64_t deadline, int timeout_ms) {
  if (timeout_ms < 0) return kNoTimeLimit;
  return static_cast<int>(std::max<int64_t>(0, deadline - platform::monotonic_ms()));
}

}  // namespace

std::unique_ptr<Connection> Connection::open(std::string_view host, uint16_t port, int timeout_ms) {
  std::optional<uint32_t> address = platform::resolve_ipv4(host);
  if (!address) return nullptr;
  return open(Ipv4Endpoint{*address, port}, timeout_ms);
}

std::unique_ptr<Connection> Connection::open(Ipv4Endpoint to, int timeout_ms) {
  int socket = platform::tcp_connect(to, timeout_ms);
  if (socket < 0) return nullptr;
  return std::unique_ptr<Connection>(new Connection(socket));
}

Connection::~Connection() { platform::socket_close(socket_); }

long Connection::send(const void* bytes, std::size_t count) {
  long n = platform::socket_send(socket_, bytes, count);
  would_block_ = n == platform::kSocketWouldBlock;
  return n < 0 ? -1 : n;
}

bool Connection::send_all(const void* bytes, std::size_t count, int timeout_ms) {
  const char* at = static_cast<const char*>(bytes);
  int64_t deadline = platform::monotonic_ms() + std::max(timeout_ms, 0);
  while (count > 0) {
    // Sends that never wait, also on a blocking connection, so a peer that stops reading cannot
    // hold the caller past the limit.
    long n = platform::socket_send(socket_, at, count, true);
    would_block_ = n == platform::kSocketWouldBlock;
    if (n > 0) {
      at += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
    if (!would_block_) return false;
    int left = remaining_ms(deadline, timeout_ms);
    if (left == 0 || platform::wait_writable(socket_, left) != platform::Readiness::ready)
      return false;
  }
  return true;
}

ReceiveEvent Connection::wait_event(int timeout_ms) {
  // Readiness first, then the count: a socket that is readable with nothing waiting has reached
  // the end of its stream (or failed), and no byte can arrive after that.
  platform::Readiness readiness = platform::wait_readable(socket_, timeout_ms);
  if (readiness == platform::Readiness::not_ready) return ReceiveEvent::nothing;
  long waiting = platform::socket_bytes_waiting(socket_);
  return waiting > 0 ? ReceiveEvent::data : ReceiveEvent::closed;
}

ReceiveEvent Connection::receive_event() { return wait_event(0); }

bool Connection::wait_writable(int timeout_ms) {
  return platform::wait_writable(socket_, timeout_ms) == platform::Readiness::ready;
}

long Connection::receive(void* buffer, std::size_t capacity) {
  long n = platform::socket_receive(socket_, buffer, capacity);
  would_block_ = n == platform::kSocketWouldBlock;
  return n < 0 ? -1 : n;
}

Ipv4Endpoint Connection::local_endpoint() const {
  return platform::local_endpoint(socket_).value_or(Ipv4Endpoint{});
}

Ipv4Endpoint Connection::peer_endpoint() const {
  return platform::peer_endpoint(socket_).value_or(Ipv4Endpoint{});
}

std::unique_ptr<Server> Server::open(Ipv4Endpoint local) {
  int socket = platform::tcp_listen(local, 100);
  if (socket < 0) return nullptr;
  std::optional<Ipv4Endpoint> bound = platform::local_endpoint(socket);
  if (!bound) {
    platform::socket_close(socket);
    return nullptr;
  }
  return std::unique_ptr<Server>(new Server(socket, *bound));
}

Server::~Server() { platform::socket_close(socket_); }

std::unique_ptr<Connection> Server::accept(int timeout_ms) {
  return accept_matching(nullptr, timeout_ms);
}

std::unique_ptr<Connection> Server::accept_from(uint32_t peer_address, int timeout_ms) {
  return accept_matching(&peer_address, timeout_ms);
}

std::unique_ptr<Connection> Server::accept_matching(const uint32_t* peer_address, int timeout_ms) {
  int64_t deadline = platform::monotonic_ms() + std::max(timeout_ms, 0);
  for (;;) {
    Ipv4Endpoint peer;
    int socket = platform::tcp_accept(socket_, &peer);
    if (socket >= 0) {
      if (!peer_address || peer.address == *peer_address)
        return std::unique_ptr<Connection>(new Connection(socket));
      platform::socket_close(socket);  // someone else reached the port first: turn it away
      continue;
    }
    int left = remaining_ms(deadline, timeout_ms);
    if (left == 0) return nullptr;
    if (platform::wait_readable(socket_, left) == platform::Readiness::failed) return nullptr;
  }
}

}  // namespace vondrel::net
