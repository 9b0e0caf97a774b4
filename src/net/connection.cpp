// SPDX-License-Identifier: MIT
#include "net/connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/call/last_error.h"
#include "net/tls.h"
#include "platform/clock.h"

namespace vondrel::net {

namespace {

using platform::Deadline;

// Room for one TLS record; what wait_event() reads ahead of receive().
constexpr std::size_t kPendingSize = 16 * 1024;

// How long send_steadily() waits for room before it tries a send anyway.
constexpr int kSendSliceMs = 100;

// Why no connection was made to the host, with the errno the attempts ended with.
bool connect_failed(Failure* why, std::string_view host, uint16_t port, int error) {
  return fail(why,
              "cannot connect to " + std::string(host) + " port " + std::to_string(port) + ": " +
                  (error == ETIMEDOUT ? std::string("timed out") : base::error_text(error)),
              error);
}

// Why the host has no address: the resolver's words, or the system's where the lookup failed.
bool lookup_failed(Failure* why, std::string_view host, int error) {
  if (error == EINVAL) return fail(why, "no host name", EINVAL);
  return fail(why, "cannot find host " + std::string(host) + ": " + base::error_text(error), error);
}

}  // namespace

Connection::Connection(int socket) : socket_(socket) {}

std::unique_ptr<Connection> Connection::open(std::string_view host, uint16_t port, int timeout_ms,
                                             Security security, Failure* why) {
  const Deadline deadline(timeout_ms);
  std::vector<Endpoint> addresses;
  if (int error = platform::resolve(host, port, &addresses)) {
    lookup_failed(why, host, error);
    return nullptr;
  }
  int socket = platform::tcp_connect_first(addresses, kConnectLimitMs, kConnectStaggerMs,
                                           deadline.left_ms());
  if (socket < 0) {
    connect_failed(why, host, port, errno);
    return nullptr;
  }
  std::unique_ptr<Connection> connection(new Connection(socket));
  if (security == Security::tls && !connection->start_tls(host, deadline.left_ms(), why))
    return nullptr;
  return connection;
}

std::unique_ptr<Connection> Connection::open(const Endpoint& to, int timeout_ms, Failure* why) {
  int socket = platform::tcp_connect_first({to}, timeout_ms < 0 ? kConnectLimitMs : timeout_ms, 0,
                                           timeout_ms);
  if (socket < 0) {
    connect_failed(why, platform::address_text(to), to.port, errno);
    return nullptr;
  }
  return std::unique_ptr<Connection>(new Connection(socket));
}

Connection::~Connection() {
  tls_.reset();  // its close alert goes out before the socket closes
  platform::socket_close(socket_);
}

bool Connection::start_tls(std::string_view host, int timeout_ms, Failure* why,
                           const Connection* resume_from) {
  if (tls_) return true;
  tls_ = TlsSession::start(socket_, host, Deadline(timeout_ms), why,
                           resume_from ? resume_from->tls_.get() : nullptr);
  if (!tls_) {
    tls_ended_ = true;
    return false;
  }
  return true;
}

bool Connection::close_gracefully(int timeout_ms) {
  const Deadline deadline(timeout_ms);
  if (tls_) tls_->send_close();
  platform::socket_shutdown_sending(socket_);
  char sink[4096];
  while (true) {
    ReceiveEvent event = wait_event(deadline.left_ms());
    if (event == ReceiveEvent::nothing) return false;
    if (event == ReceiveEvent::closed || receive(sink, sizeof sink) <= 0) return true;
  }
}

bool Connection::closed_cleanly() const { return !tls_ || tls_->closed_cleanly(); }

long Connection::send(const void* bytes, std::size_t count) {
  if (tls_) {
    long n = tls_->write(bytes, count, Deadline::none());
    would_block_ = false;
    return n < 0 ? -1 : n;
  }
  long n = platform::socket_send(socket_, bytes, count);
  would_block_ = n == platform::kSocketWouldBlock;
  return n < 0 ? -1 : n;
}

bool Connection::send_all(const void* bytes, std::size_t count, int timeout_ms) {
  const char* at = static_cast<const char*>(bytes);
  const Deadline deadline(timeout_ms);
  while (count > 0) {
    if (tls_) {
      long n = tls_->write(at, count, deadline);
      would_block_ = n == TlsSession::kTimedOut;
      if (n <= 0) return false;
      at += n;
      count -= static_cast<std::size_t>(n);
      continue;
    }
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
    int left = deadline.left_ms();
    if (left == 0 || platform::wait_writable(socket_, left) != platform::Readiness::ready)
      return false;
  }
  return true;
}

// One send of some of the bytes, after waiting up to `wait_ms` for room when there is none: the
// count sent, 0 when nothing could go out yet, -1 on an error.
long Connection::send_within(const char* bytes, std::size_t count, int wait_ms) {
  if (tls_) {
    long n = tls_->write(bytes, count, Deadline(wait_ms));
    would_block_ = n == TlsSession::kTimedOut;
    return would_block_ ? 0 : n <= 0 ? -1 : n;
  }
  long n = platform::socket_send(socket_, bytes, count, true);
  if (n == platform::kSocketWouldBlock) {
    // The send is tried again whatever the wait says (below).
    platform::wait_writable(socket_, wait_ms);
    n = platform::socket_send(socket_, bytes, count, true);
  }
  would_block_ = n == platform::kSocketWouldBlock;
  return would_block_ ? 0 : n < 0 ? -1 : n;
}

bool Connection::send_steadily(const void* bytes, std::size_t count, int stall_ms) {
  // The kernel reports room in the send buffer only once a third of it is free. A peer that reads
  // slowly from a buffer grown to megabytes may take longer than the limit to free that much,
  // while a send would take what it has read at any time: so the wait is cut in slices, each
  // followed by a send, and the limit runs from the last byte taken. (Under TLS a byte counts once
  // its record has gone out whole, at most 16 KiB.)
  const char* at = static_cast<const char*>(bytes);
  Deadline stall(stall_ms);
  while (count > 0) {
    long n = send_within(at, count, stall.left_ms(kSendSliceMs));
    if (n < 0) return false;
    if (n > 0) {
      at += n;
      count -= static_cast<std::size_t>(n);
      stall = Deadline(stall_ms);
    } else if (stall.expired()) {
      return false;
    }
  }
  return true;
}

ReceiveEvent Connection::wait_event(int timeout_ms) {
  if (tls_ || tls_ended_) {
    // Readable bytes of the socket may be only part of a record, or a record without data: the
    // event is known only once a read has decrypted something.
    if (pending_at_ < pending_.size()) return ReceiveEvent::data;
    if (!tls_ || tls_ended_) return ReceiveEvent::closed;
    pending_.resize(kPendingSize);
    pending_at_ = 0;
    long n = tls_->read(pending_.data(), pending_.size(), Deadline(timeout_ms));
    pending_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n > 0) return ReceiveEvent::data;
    if (n == TlsSession::kTimedOut) return ReceiveEvent::nothing;
    tls_ended_ = true;
    return ReceiveEvent::closed;
  }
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

long Connection::tls_receive(void* buffer, std::size_t capacity, int timeout_ms) {
  std::size_t given = 0;
  char* out = static_cast<char*>(buffer);
  if (pending_at_ < pending_.size()) {
    given = std::min(capacity, pending_.size() - pending_at_);
    std::memcpy(out, pending_.data() + pending_at_, given);
    pending_at_ += given;
  }
  // Then whatever has already arrived, without waiting once something is given.
  while (given < capacity && tls_ && !tls_ended_) {
    long n = tls_->read(out + given, capacity - given, Deadline(given ? 0 : timeout_ms));
    if (n > 0) {
      given += static_cast<std::size_t>(n);
      continue;
    }
    if (n == TlsSession::kTimedOut) break;
    tls_ended_ = true;
    if (n == TlsSession::kFailed && given == 0) return -1;
  }
  return static_cast<long>(given);
}

long Connection::receive(void* buffer, std::size_t capacity) {
  if (tls_ || tls_ended_) {
    would_block_ = false;
    if (capacity == 0) return 0;
    return tls_receive(buffer, capacity, kNoTimeLimit);
  }
  long n = platform::socket_receive(socket_, buffer, capacity);
  would_block_ = n == platform::kSocketWouldBlock;
  return n < 0 ? -1 : n;
}

Ipv4Endpoint Connection::local_endpoint() const { return local().v4(); }

Ipv4Endpoint Connection::peer_endpoint() const { return peer().v4(); }

Endpoint Connection::local() const { return platform::local_address(socket_).value_or(Endpoint{}); }

Endpoint Connection::peer() const { return platform::peer_address(socket_).value_or(Endpoint{}); }

std::unique_ptr<Server> Server::open(const Endpoint& local) {
  int socket = platform::tcp_listen(local, 100);
  if (socket < 0) return nullptr;
  std::optional<Endpoint> bound = platform::local_address(socket);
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

std::unique_ptr<Connection> Server::accept_from(const Endpoint& peer_address, int timeout_ms) {
  return accept_matching(&peer_address, timeout_ms);
}

std::unique_ptr<Connection> Server::accept_matching(const Endpoint* peer_address, int timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    Endpoint peer;
    int socket = platform::tcp_accept(socket_, &peer);
    if (socket >= 0) {
      if (!peer_address || peer.same_address(*peer_address))
        return std::unique_ptr<Connection>(new Connection(socket));
      platform::socket_close(socket);  // someone else reached the port first: turn it away
      continue;
    }
    int left = deadline.left_ms();
    if (left == 0) return nullptr;
    if (platform::wait_readable(socket_, left) == platform::Readiness::failed) return nullptr;
  }
}

}  // namespace vondrel::net
