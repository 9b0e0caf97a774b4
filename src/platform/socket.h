// TCP over IPv4: the system calls the network layer needs, each retried after a signal and with
// errors folded into simple results. Addresses and ports are in host byte order throughout.
// Handles are plain descriptors; -1 is "no socket".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vondrel::platform {

struct Ipv4Endpoint {
  uint32_t address = 0;  // host byte order: 127.0.0.1 is 0x7f000001
  uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

inline constexpr uint32_t kIpv4Any = 0;
inline constexpr uint32_t kIpv4Loopback = 0x7f000001;

// Dotted text of an address ("127.0.0.1").
std::string ipv4_text(uint32_t address);

// The address of a host: a dotted IPv4 address is taken as it is, anything else is looked up as a
// name and its first IPv4 address is taken. An empty text or one holding a NUL has no address.
std::optional<uint32_t> resolve_ipv4(std::string_view host);

// A connected stream socket in blocking mode, or -1. timeout_ms < 0 waits as long as the system
// does; otherwise the connection attempt gives up after that many milliseconds.
int tcp_connect(Ipv4Endpoint to, int timeout_ms);

// A listening stream socket in non-blocking mode bound to `local` (port 0: the system picks one),
// or -1.
int tcp_listen(Ipv4Endpoint local, int backlog);

// Accepts one waiting connection without blocking: its descriptor (non-blocking) and the peer's
// endpoint, or -1 when none is waiting or the accept failed.
int tcp_accept(int listener, Ipv4Endpoint* peer);

std::optional<Ipv4Endpoint> local_endpoint(int socket);
std::optional<Ipv4Endpoint> peer_endpoint(int socket);

// Results of a send or a receive: a count >= 0 or one of these.
inline constexpr long kSocketError = -1;
inline constexpr long kSocketWouldBlock = -2;  // only on a non-blocking socket

// One send (never raising SIGPIPE) and one receive. A receive of 0 means the peer has closed.
// With `dont_wait` a send on a blocking socket takes only what fits now (kSocketWouldBlock when
// nothing does) instead of waiting for room.
long socket_send(int socket, const void* bytes, std::size_t count, bool dont_wait = false);
long socket_receive(int socket, void* buffer, std::size_t capacity);

// Bytes waiting to be received, or -1 when the query fails.
long socket_bytes_waiting(int socket);

enum class Readiness { not_ready, ready, failed };

// Waits up to timeout_ms (0: only looks, < 0: no limit) until the socket can be read (data or
// end of stream) or written. "failed" covers errors and a hung-up peer.
Readiness wait_readable(int socket, int timeout_ms);
Readiness wait_writable(int socket, int timeout_ms);

void socket_close(int socket);

}  // namespace vondrel::platform
