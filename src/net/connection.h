// SPDX-License-Identifier: MIT
// The connection layer every network client runs on: outgoing TCP connections over IPv4 or IPv6
// (a name's addresses tried in turn), optionally TLS (from the start, or started on an open
// connection), polling and waiting for incoming data, and a listening server that accepts one
// connection back (the FTP data connection).
//
// Connections and servers are owned by their callers (std::unique_ptr); destroying one closes its
// socket (a TLS connection sends its close alert first). An accepted connection belongs to the
// caller too and may outlive its server. The layer shows no messages and keeps no state of its own
// beyond the shared TLS context: one thread uses an object at a time. Time limits are in
// milliseconds on the monotonic clock; kNoTimeLimit waits as long as the system does. Calls that
// fail can tell why in `why` (net/failure.h).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/failure.h"
#include "platform/socket.h"

namespace vondrel::net {

using platform::Endpoint;
using platform::Ipv4Endpoint;
using platform::kIpv4Any;
using platform::kIpv4Loopback;

class TlsSession;

inline constexpr int kNoTimeLimit = -1;
// How long one address may take to accept a connection.
inline constexpr int kConnectLimitMs = 10000;
// How long the next address of a name waits for the one before to answer before it is tried too.
inline constexpr int kConnectStaggerMs = 250;

enum class Security {
  plain,
  tls,  // TLS from the start, the peer's certificate checked against the host name
};

// The result of polling a connection.
enum class ReceiveEvent : int {
  nothing = 0,  // nothing has arrived yet
  data = 2,     // bytes can be received
  closed = 4,   // the peer has closed (and every byte it sent was read) or the connection failed
};

class Connection {
 public:
  // Connects to `host` (a numeric IPv4 or IPv6 address, or a name whose IPv4 and IPv6 addresses
  // are tried in turn, kConnectStaggerMs apart) on `port`. Each address gets kConnectLimitMs;
  // `timeout_ms` bounds the whole call, TLS handshake included. With Security::tls the peer must
  // show a certificate that the system trusts for `host`. Null when the host has no address, no
  // address answers in time, or the TLS handshake fails. receive() waits for data.
  static std::unique_ptr<Connection> open(std::string_view host, uint16_t port,
                                          int timeout_ms = kNoTimeLimit,
                                          Security security = Security::plain,
                                          Failure* why = nullptr);
  static std::unique_ptr<Connection> open(const Endpoint& to, int timeout_ms = kNoTimeLimit,
                                          Failure* why = nullptr);
  static std::unique_ptr<Connection> open(Ipv4Endpoint to, int timeout_ms = kNoTimeLimit) {
    return open(Endpoint::from(to), timeout_ms);
  }

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Starts TLS on this open connection (after a plain exchange such as SMTP's STARTTLS), checking
  // the peer's certificate against `host`. False on failure, with the reason; the connection can
  // then only be closed. Call it once the peer's last plain reply has been read. With
  // `resume_from`, a TLS connection to the same peer, its session is offered for resumption (an
  // FTP data connection resumes the control connection's).
  bool start_tls(std::string_view host, int timeout_ms, Failure* why = nullptr,
                 const Connection* resume_from = nullptr);
  bool is_tls() const { return tls_ != nullptr; }
  // Ends the stream from this side and waits, within the limit, for the peer to end its own:
  // under TLS the close alert goes first, and what the peer still sends (such as TLS session
  // tickets) is read and dropped, so that closing does not reset a connection whose last bytes
  // the peer is still reading. False when the peer did not close in time.
  bool close_gracefully(int timeout_ms);

  // Whether the peer ended the stream properly: always for a plain connection that reached its
  // end, only with a TLS close for a TLS one (a bare TCP close could be an attacker cutting the
  // stream short).
  bool closed_cleanly() const;

  // One send of up to `count` bytes: the number sent, or -1 on error (also when a connection that
  // does not block, an accepted one, has no room; would_block() then tells). A partial send is
  // not completed. The text form sends the text's bytes; an empty text sends nothing, yields 0.
  long send(const void* bytes, std::size_t count);
  long send(std::string_view text) { return text.empty() ? 0 : send(text.data(), text.size()); }

  // Sends every byte, waiting for room in the send buffer as needed, within the limit (on either
  // kind of connection: it never blocks past it). False on an error or when the time is up; some
  // bytes may have gone out by then.
  bool send_all(const void* bytes, std::size_t count, int timeout_ms);
  bool send_all(std::string_view text, int timeout_ms) {
    return send_all(text.data(), text.size(), timeout_ms);
  }

  // Sends every byte for as long as the peer keeps taking them: false on an error, or when no byte
  // was taken for `stall_ms` (some bytes may have gone out by then). For transfers whose length is
  // the caller's: a peer that reads slowly but steadily is never cut off.
  bool send_steadily(const void* bytes, std::size_t count, int stall_ms);
  bool send_steadily(std::string_view text, int stall_ms) {
    return send_steadily(text.data(), text.size(), stall_ms);
  }

  // Whether the last send or receive failed only because a non-blocking connection was not ready.
  bool would_block() const { return would_block_; }

  // The errno for a send that failed: ETIMEDOUT when the limit ended it (would_block()), else
  // ECONNRESET (the peer no longer takes bytes).
  int send_error() const { return would_block_ ? ETIMEDOUT : ECONNRESET; }

  // Polls without waiting. "data" while unread bytes remain, also after the peer has closed;
  // "closed" on every poll after that.
  ReceiveEvent receive_event();

  // Waits up to timeout_ms for the event to become something other than "nothing" (0: a plain
  // poll). Returns at once when data arrives, so a caller needs no sleep between polls.
  ReceiveEvent wait_event(int timeout_ms);

  // Waits up to timeout_ms until a send can take at least one byte. False when the time is up or
  // the connection failed.
  bool wait_writable(int timeout_ms);

  // One receive of at most `capacity` bytes: the count received, 0 when the peer has closed, -1
  // on error. On an outgoing connection it waits until at least one byte has arrived or the
  // connection ends; on an accepted one it returns -1 with would_block() when nothing is there.
  long receive(void* buffer, std::size_t capacity);

  // The two ends of the connection (address 0, port 0 if the system cannot tell; the IPv4 forms
  // give address 0 for an IPv6 connection).
  Ipv4Endpoint local_endpoint() const;
  Ipv4Endpoint peer_endpoint() const;
  Endpoint local() const;
  Endpoint peer() const;

  // The socket descriptor, for the layer's own tests.
  int descriptor() const { return socket_; }

 private:
  friend class Server;
  explicit Connection(int socket);
  long tls_receive(void* buffer, std::size_t capacity, int timeout_ms);
  long send_within(const char* bytes, std::size_t count, int wait_ms);

  int socket_;
  bool would_block_ = false;
  std::unique_ptr<TlsSession> tls_;
  // TLS bytes read by wait_event(), handed out by the next receive().
  std::vector<char> pending_;
  std::size_t pending_at_ = 0;
  bool tls_ended_ = false;
};

// A listening socket that hands out the connections made to it.
class Server {
 public:
  // Listens on `local` (address kIpv4Any: every interface; port 0: the system picks a free one)
  // with a backlog of 100. Null if the socket cannot be bound or listened on. An IPv6 server
  // takes IPv6 connections only.
  static std::unique_ptr<Server> open(Ipv4Endpoint local) { return open(Endpoint::from(local)); }
  static std::unique_ptr<Server> open(const Endpoint& local);

  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The local endpoint the server listens on (its port is the one the system picked).
  Ipv4Endpoint endpoint() const { return endpoint_.v4(); }
  const Endpoint& address() const { return endpoint_; }
  uint16_t port() const { return endpoint_.port; }

  // Takes one connection made to the server, waiting up to timeout_ms for it (0: only takes one
  // that is already waiting). Null when none came in time. The connection does not block: its
  // sends may fail with would_block(), which send_all() waits out.
  std::unique_ptr<Connection> accept(int timeout_ms);

  // As accept(), but only from a peer at `peer_address`: connections from any other address are
  // closed at once and the wait goes on, within the same limit.
  std::unique_ptr<Connection> accept_from(uint32_t peer_address, int timeout_ms) {
    return accept_from(Endpoint::from({peer_address, 0}), timeout_ms);
  }
  // The same for an address of either family (the endpoint's port is not compared).
  std::unique_ptr<Connection> accept_from(const Endpoint& peer_address, int timeout_ms);

 private:
  Server(int socket, Endpoint endpoint) : socket_(socket), endpoint_(endpoint) {}
  std::unique_ptr<Connection> accept_matching(const Endpoint* peer_address, int timeout_ms);

  int socket_;
  Endpoint endpoint_;
};

}  // namespace vondrel::net
