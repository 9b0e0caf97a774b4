// SPDX-License-Identifier: MIT
// TCP over IPv4 and IPv6: the system calls the network layer needs, each retried after a signal
// and with errors folded into simple results. An Ipv4Endpoint's address and all ports are in host
// byte order; an Endpoint keeps its address bytes in network order. Handles are plain descriptors;
// -1 is "no socket". Calls that fail leave the reason in errno.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::platform {

struct Ipv4Endpoint {
  uint32_t address = 0;  // host byte order: 127.0.0.1 is 0x7f000001
  uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

inline constexpr uint32_t kIpv4Any = 0;
inline constexpr uint32_t kIpv4Loopback = 0x7f000001;

// An address of either family with a port.
struct Endpoint {
  Endpoint() = default;  // not an aggregate, so a braced {address, port} means an Ipv4Endpoint

  bool ipv6 = false;
  std::array<uint8_t, 16> address{};  // network byte order; an IPv4 address fills the first 4
  uint16_t port = 0;
  uint32_t scope_id = 0;  // the interface of a link-local IPv6 address ("fe80::1%eth0"), or 0

  static Endpoint from(Ipv4Endpoint v4);
  // The IPv4 form (address 0 for an IPv6 endpoint).
  Ipv4Endpoint v4() const;
  bool same_address(const Endpoint& other) const {
    return ipv6 == other.ipv6 && address == other.address;
  }
  bool operator==(const Endpoint&) const = default;
};

// The address as text: "127.0.0.1", "::1".
std::string address_text(const Endpoint& endpoint);

// A numeric IPv4 (any form inet_aton reads, "127.1" included) or IPv6 address ("::1", without
// brackets; "fe80::1%eth0" with the interface it is reached on, by name or number), or nullopt
// when `host` is not one.
std::optional<Endpoint> numeric_address(std::string_view host, uint16_t port);

// The addresses of a host for `port` in `*addresses`: a numeric address as it is, a name looked up
// for both families, in the resolver's order of preference. 0 when there is at least one, else an
// errno-style value with `*addresses` empty: EINVAL for an empty text or one holding a NUL,
// ENOMEM, the system's errno when the lookup itself failed, or a resolver value (below) when the
// resolver could not find the name.
int resolve(std::string_view host, uint16_t port, std::vector<Endpoint>* addresses);

// The values resolve() gives beyond the system's errno values: kResolverError - EAI_NONAME and the
// like for the resolver's own failure codes (which are negative), so that none meets an errno.
// base::error_text gives their words and base::fail records the errno nearest to them.
inline constexpr int kResolverError = 0x10100;

inline bool is_resolver_error(int error) { return error > kResolverError; }

// The resolver's words for one of its values ("Name or service not known").
std::string resolver_error_text(int error);

// The errno value nearest to one of the resolver's values: ENOENT for a name that has no address,
// EAGAIN for a lookup that may work later (no name server answered), EIO for the resolver's other
// failures.
int resolver_error_errno(int error);

// Connects to the first of `candidates` that answers, in blocking mode, or -1 with errno set
// (ETIMEDOUT when the time ran out). The attempts start in order, `stagger_ms` apart or as soon as
// the one before has failed, so a dead address costs no more than the stagger; each attempt gives
// up after `attempt_ms`, and all of them after `total_ms` (< 0: no limit beyond the attempts').
int tcp_connect_first(const std::vector<Endpoint>& candidates, int attempt_ms, int stagger_ms,
                      int total_ms);
// A listening stream socket in non-blocking mode bound to `local` (port 0: the system picks one;
// an IPv6 one takes IPv6 only), or -1.
int tcp_listen(const Endpoint& local, int backlog);
// Accepts one waiting connection without blocking: its descriptor (non-blocking) and the peer's
// endpoint, or -1 when none is waiting or the accept failed.
int tcp_accept(int listener, Endpoint* peer);
// The socket's own address and its peer's.
std::optional<Endpoint> local_address(int socket);
std::optional<Endpoint> peer_address(int socket);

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

// Switches a socket between blocking and non-blocking mode; false when that fails.
bool socket_set_blocking(int socket, bool blocking);

// Ends the sending direction of a connected socket (the peer reads the end of the stream); the
// socket still receives.
void socket_shutdown_sending(int socket);

void socket_close(int socket);

}  // namespace vondrel::platform
