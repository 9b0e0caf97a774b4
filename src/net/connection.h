// The connection layer every network client runs on: outgoing IPv4 TCP connections, polling and
// waiting for incoming data, and a listening server that accepts one connection back (the FTP
// data connection).
//
// Connections and servers are owned by their callers (std::unique_ptr); destroying one closes its
// socket. An accepted connection belongs to the caller too and may outlive its server. The layer
// shows no messages, keeps no state of its own and takes no locks: one thread uses an object at a
// time. Time limits are in milliseconds on the monotonic clock; kNoTimeLimit waits as long as the
// system does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/socket.h"

namespace vondrel::net {

using platform::Ipv4Endpoint;
using platform::kIpv4Any;
using platform::kIpv4Loopback;

inline constexpr int kNoTimeLimit = -1;

// The result of polling a connection.
enum class ReceiveEvent : int {
  nothing = 0,  // nothing has arrived yet
  data = 2,     // bytes can be received
  closed = 4,   // the peer has closed (and every byte it sent was read) or the connection failed
};

class Connection {
 public:
  // Connects to `host` (dotted IPv4 address, or a name whose first IPv4 address is taken) on
  // `port`. Null when the host has no address or the connection cannot be made within the limit.
  // The connection is in blocking mode: receive() waits for data.
  static std::unique_ptr<Connection> open(std::string_view host, uint16_t port,
                                          int timeout_ms = kNoTimeLimit);
  static std::unique_ptr<Connection> open(Ipv4Endpoint to, int timeout_ms = kNoTimeLimit);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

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

  // Whether the last send or receive failed only because a non-blocking connection was not ready.
  bool would_block() const { return would_block_; }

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

  // The two ends of the connection (address 0, port 0 if the system cannot tell).
  Ipv4Endpoint local_endpoint() const;
  Ipv4Endpoint peer_endpoint() const;

  // The socket descriptor, for the layer's own tests.
  int descriptor() const { return socket_; }

 private:
  friend class Server;
  explicit Connection(int socket) : socket_(socket) {}

  int socket_;
  bool would_block_ = false;
};

// A listening socket that hands out the connections made to it.
class Server {
 public:
  // Listens on `local` (address kIpv4Any: every interface; port 0: the system picks a free one)
  // with a backlog of 100. Null if the socket cannot be bound or listened on.
  static std::unique_ptr<Server> open(Ipv4Endpoint local);

  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The local endpoint the server listens on (its port is the one the system picked).
  Ipv4Endpoint endpoint() const { return endpoint_; }
  uint16_t port() const { return endpoint_.port; }

  // Takes one connection made to the server, waiting up to timeout_ms for it (0: only takes one
  // that is already waiting). Null when none came in time. The connection does not block: its
  // sends may fail with would_block(), which send_all() waits out.
  std::unique_ptr<Connection> accept(int timeout_ms);

  // As accept(), but only from a peer at `peer_address`: connections from any other address are
  // closed at once and the wait goes on, within the same limit.
  std::unique_ptr<Connection> accept_from(uint32_t peer_address, int timeout_ms);

 private:
  Server(int socket, Ipv4Endpoint endpoint) : socket_(socket), endpoint_(endpoint) {}
  std::unique_ptr<Connection> accept_matching(const uint32_t* peer_address, int timeout_ms);

  int socket_;
  Ipv4Endpoint endpoint_;
};

}  // namespace vondrel::net
