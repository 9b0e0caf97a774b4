// SPDX-License-Identifier: MIT
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"

namespace vondrel::platform {

namespace {

// TCP over POSIX sockets: endpoints are converted to and from kernel addresses, names resolved,
// connections made or accepted, and bytes moved. Text becomes endpoints through numeric_address
// or, for names, resolve, whose interleaved list suits tcp_connect_first. New sockets start
// non-blocking and close-on-exec; the one a successful connect hands out is switched back to
// blocking, while listeners and accepted sockets stay non-blocking. Sends and receives share
// io_result, which separates "would block" from real errors, and callers can then wait through
// wait_for. Several failures are reported in errno, so it is saved around cleanup calls.
bool set_blocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Waits for `events` on one descriptor. The limit is kept across signals by recomputing what is
// left of it.
Readiness wait_for(int fd, short events, int timeout_ms) {
  const Deadline deadline(timeout_ms);
  for (;;) {
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, deadline.left_ms());
    if (n > 0) {
      // The asked event wins over a hang-up reported with it, so data that arrived before the peer
      // closed can still be read.
      if (p.revents & events) return Readiness::ready;
      return Readiness::failed;  // POLLERR, POLLHUP or POLLNVAL without the asked event
    }
    if (n == 0) return Readiness::not_ready;
    if (errno != EINTR) return Readiness::failed;
  }
}

// Must run straight after the call it judges, before anything else can change errno. Zero passes
// through as a count, which for a receive into a non-empty buffer means the peer has ended its
// side.
long io_result(ssize_t n) {
  if (n >= 0) return static_cast<long>(n);
  return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSocketWouldBlock : kSocketError;
}

// A sockaddr of either family for an endpoint, with its length.
struct SocketAddress {
  // Zeroed, so fields that to_socket_address does not set, such as the IPv6 flow information,
  // reach the kernel as 0.
  sockaddr_storage storage{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SocketAddress to_socket_address(const Endpoint& endpoint) {
  SocketAddress a;
  if (endpoint.ipv6) {
    auto* sa = reinterpret_cast<sockaddr_in6*>(&a.storage);
    sa->sin6_family = AF_INET6;
    // Address bytes are held in network order and copied as they are; only the port is in host
    // order and needs swapping.
    std::memcpy(&sa->sin6_addr, endpoint.address.data(), 16);
    sa->sin6_port = htons(endpoint.port);
    sa->sin6_scope_id = endpoint.scope_id;
    a.length = sizeof(sockaddr_in6);
  } else {
    auto* sa = reinterpret_cast<sockaddr_in*>(&a.storage);
    sa->sin_family = AF_INET;
    std::memcpy(&sa->sin_addr, endpoint.address.data(), 4);
    sa->sin_port = htons(endpoint.port);
    a.length = sizeof(sockaddr_in);
  }
  return a;
}

// The reverse of to_socket_address. A family other than IPv4 or IPv6 gives nullopt, which resolve
// uses to skip such entries.
std::optional<Endpoint> from_socket_address(const sockaddr* sa) {
  Endpoint e;
  if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    e.ipv6 = true;
    std::memcpy(e.address.data(), &in6->sin6_addr, 16);
    e.port = ntohs(in6->sin6_port);
    e.scope_id = in6->sin6_scope_id;
    return e;
  }
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    std::memcpy(e.address.data(), &in->sin_addr, 4);
    e.port = ntohs(in->sin_port);
    return e;
  }
  return std::nullopt;
}

// The outcome of a connection attempt once its socket is writable: 0 or the error.
int connect_error(int fd) {
  int error = 0;
  socklen_t len = sizeof error;
  // Reading SO_ERROR also clears it, so the result has to be kept: a second query would report
  // success.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

// Starts a non-blocking connection: the socket (attempt under way or made), or -1 with errno.
int start_connect(const Endpoint& to) {
  int fd = ::socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == -1) return -1;
  SocketAddress a = to_socket_address(to);
  // After EINTR the kernel carries on with the connection by itself, so it counts as under way,
  // just like EINPROGRESS.
  if (::connect(fd, a.get(), a.length) == 0 || errno == EINPROGRESS || errno == EINTR) return fd;
  // close may overwrite errno, and the caller needs the reason connect gave.
  int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// Addresses of the two families taking turns, the first family first, as a dual-stack client
// should try them: a family that does not work costs one attempt, not all of its addresses.
std::vector<Endpoint> interleaved(std::vector<Endpoint> found) {
  if (found.empty()) return found;
  std::vector<Endpoint> first, second, order;
  // The family of the first entry leads, and order within each family is kept: 6a, 6b, 6c, 4a
  // becomes 6a, 4a, 6b, 6c.
  for (const Endpoint& e : found) (e.ipv6 == found.front().ipv6 ? first : second).push_back(e);
  for (std::size_t i = 0; i < first.size() || i < second.size(); ++i) {
    if (i < first.size()) order.push_back(first[i]);
    if (i < second.size()) order.push_back(second[i]);
  }
  return order;
}

// A failure code of the resolver (EAI_*, negative on this system) as a value of resolve().
static_assert(EAI_NONAME < 0 && EAI_OVERFLOW < 0);
// Subtracting a negative code moves the value above kResolverError: -2 becomes kResolverError + 2.
// The same subtraction turns it back, as resolver_error_text and resolver_error_errno do.
int resolver_value(int eai) { return kResolverError - eai; }

}  // namespace

Endpoint Endpoint::from(Ipv4Endpoint v4) {
  Endpoint e;
  // The IPv4 number is in host order: 0x7F000001 is stored as the bytes 127, 0, 0, 1.
  uint32_t network = htonl(v4.address);
  std::memcpy(e.address.data(), &network, 4);
  e.port = v4.port;
  return e;
}

Ipv4Endpoint Endpoint::v4() const {
  // An IPv6 endpoint has no IPv4 form; the result keeps its port with address 0.
  if (ipv6) return {0, port};
  uint32_t network = 0;
  std::memcpy(&network, address.data(), 4);
  return {ntohl(network), port};
}

std::string address_text(const Endpoint& endpoint) {
  // Zero-filled, so a failed conversion yields an empty string. The scope id is not part of the
  // text.
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(endpoint.ipv6 ? AF_INET6 : AF_INET, endpoint.address.data(), text, sizeof text);
  return text;
}

std::optional<Endpoint> numeric_address(std::string_view host, uint16_t port) {
  // An embedded NUL would end the C string early, and a shorter host than the one given would be
  // looked up.
  if (host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;
  std::string name(host);
  in_addr a{};
  // inet_aton also takes short forms, so "127.1" is 127.0.0.1. Its result is in network order,
  // while Endpoint::from expects host order.
  if (inet_aton(name.c_str(), &a)) return Endpoint::from({ntohl(a.s_addr), port});
  Endpoint e;
  if (inet_pton(AF_INET6, name.c_str(), e.address.data()) == 1) {
    e.ipv6 = true;
    e.port = port;
    return e;
  }
  if (name.find('%') == std::string::npos) return std::nullopt;
  // An address with its zone: the resolver reads the interface's name or number.
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  // Keeps this a pure parse: no name lookup is made.
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  std::optional<Endpoint> zoned =
      found->ai_addr ? from_socket_address(found->ai_addr) : std::nullopt;
  freeaddrinfo(found);
  // No service was passed to getaddrinfo, so the port has to be filled in here.
  if (zoned) zoned->port = port;
  return zoned;
}

// Returns 0, an errno value, or a resolver code shifted by resolver_value. The list is cleared
// first, so it is empty after a failure.
int resolve(std::string_view host, uint16_t port, std::vector<Endpoint>* addresses) {
  addresses->clear();
  if (host.empty() || host.find('\0') != std::string_view::npos) return EINVAL;
  if (std::optional<Endpoint> numeric = numeric_address(host, port)) {
    addresses->push_back(*numeric);
    return 0;
  }
  std::string name(host);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type, the resolver would list an address once for each type it supports.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
  // The real reason is in errno; EIO stands in for 0, which the caller would take for success.
  if (rc == EAI_SYSTEM) return errno ? errno : EIO;
  if (rc == EAI_MEMORY) return ENOMEM;
  if (rc != 0 || !found) return resolver_value(rc ? rc : EAI_NONAME);
  std::vector<Endpoint> unique;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    if (!ai->ai_addr) continue;
    std::optional<Endpoint> e = from_socket_address(ai->ai_addr);
    if (!e) continue;
    e->port = port;
    // A linear search rather than sorting, because the resolver's order of preference must survive
    // for interleaved.
    if (std::find(unique.begin(), unique.end(), *e) == unique.end()) unique.push_back(*e);
  }
  freeaddrinfo(found);
  if (unique.empty()) return resolver_value(EAI_NODATA);
  *addresses = interleaved(std::move(unique));
  return 0;
}

std::string resolver_error_text(int error) { return gai_strerror(kResolverError - error); }

int resolver_error_errno(int error) {
  switch (kResolverError - error) {
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return ENOENT;
    case EAI_AGAIN:
      return EAGAIN;
    default:
      return EIO;
  }
}

// Races the candidates with staggered starts and returns the first connected socket, in blocking
// mode and owned by the caller, or -1 with errno. With attempt_ms 1000 and stagger_ms 250,
// addresses that stay silent start at about 0, 250 and 500 ms, and the first is given up at 1000.
int tcp_connect_first(const std::vector<Endpoint>& candidates, int attempt_ms, int stagger_ms,
                      int total_ms) {
  struct Attempt {
    int fd;
    int64_t ends;
  };
  const Deadline total(total_ms);
  std::vector<Attempt> running;
  std::size_t next = 0;
  // What is reported if no attempt fails by itself: nothing to try, or the total limit ran out.
  int last_error = candidates.empty() ? EHOSTUNREACH : ETIMEDOUT;
  int64_t next_start = monotonic_ms();
  auto close_all = [&] {
    for (const Attempt& a : running) ::close(a.fd);
    running.clear();
  };
  for (;;) {
    int64_t now = monotonic_ms();
    if (total.expired()) break;
    // Start the next address when its turn has come or nothing else is under way.
    if (next < candidates.size() && (now >= next_start || running.empty())) {
      // The index advances even when the start fails, so an address is tried once. next_start
      // stays put then, which lets the following address start at once.
      int fd = start_connect(candidates[next++]);
      if (fd < 0) {
        last_error = errno;
        continue;
      }
      running.push_back({fd, now + attempt_ms});
      next_start = now + stagger_ms;
    }
    // Attempts past their own limit end.
    for (std::size_t i = 0; i < running.size();) {
      if (now >= running[i].ends) {
        ::close(running[i].fd);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        last_error = ETIMEDOUT;
      } else {
        ++i;
      }
    }
    if (running.empty()) {
      if (next < candidates.size()) continue;
      break;
    }
    // Sleep until the nearest event: an attempt's end or the next start. At now = 100 with ends at
    // 1000 and next_start at 250, that is 150 ms.
    int64_t wake = running.front().ends;
    for (const Attempt& a : running) wake = std::min(wake, a.ends);
    if (next < candidates.size()) wake = std::min(wake, next_start);
    // Kept from going below 0, since poll takes a negative timeout as no limit.
    int wait = static_cast<int>(std::max<int64_t>(0, wake - now));
    wait = total.left_ms(wait);
    std::vector<pollfd> polls;
    for (const Attempt& a : running) polls.push_back({a.fd, POLLOUT, 0});
    int n = poll(polls.data(), polls.size(), wait);
    if (n < 0 && errno != EINTR) {
      last_error = errno;
      break;
    }
    // Runs backwards so that erasing entry i leaves the lower indexes of polls and running
    // matched. After a timeout or a signal the results are skipped.
    for (std::size_t i = polls.size(); n > 0 && i-- > 0;) {
      if (!polls[i].revents) continue;
      int fd = running[i].fd;
      int error = connect_error(fd);
      // Taken out before close_all runs, which would otherwise close the winning socket too.
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      if (error == 0 && set_blocking(fd, true)) {
        close_all();
        return fd;
      }
      // An error of 0 here means set_blocking failed, so errno holds the reason; it is read before
      // close can change it.
      last_error = error ? error : errno;
      ::close(fd);
      // A failed attempt hands its turn to the next address at once.
      next_start = monotonic_ms();
    }
  }
  close_all();
  // Set last, because closing the remaining sockets may change errno.
  errno = last_error;
  return -1;
}

int tcp_listen(const Endpoint& local, int backlog) {
  int fd = ::socket(local.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == -1) return -1;
  if (local.ipv6) {
    int one = 1;
    // Limits the socket to IPv6, so a separate IPv4 listener can hold the same port.
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  }
  SocketAddress a = to_socket_address(local);
  if (::bind(fd, a.get(), a.length) != 0 || ::listen(fd, backlog) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int tcp_accept(int listener, Endpoint* peer) {
  for (;;) {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    int fd =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      // A peer of another address family is reported as a default Endpoint; the connection is
      // still handed out.
      if (peer) *peer = from_socket_address(reinterpret_cast<sockaddr*>(&sa)).value_or(Endpoint{});
      return fd;
    }
    // With no connection waiting, the non-blocking listener gives -1 with EAGAIN in errno.
    if (errno != EINTR) return -1;
  }
}

// After binding to port 0, this is how to learn the port the kernel chose.
std::optional<Endpoint> local_address(int socket) {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return std::nullopt;
  return from_socket_address(reinterpret_cast<sockaddr*>(&sa));
}

std::optional<Endpoint> peer_address(int socket) {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return std::nullopt;
  return from_socket_address(reinterpret_cast<sockaddr*>(&sa));
}

long socket_send(int socket, const void* bytes, std::size_t count, bool dont_wait) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that could end the process. MSG_DONTWAIT affects this call alone, not the socket's mode. The
    // count returned may be less than asked.
    ssize_t n = ::send(socket, bytes, count, MSG_NOSIGNAL | (dont_wait ? MSG_DONTWAIT : 0));
    if (n >= 0 || errno != EINTR) return io_result(n);
  }
}

long socket_receive(int socket, void* buffer, std::size_t capacity) {
  for (;;) {
    ssize_t n = ::recv(socket, buffer, capacity, 0);
    if (n >= 0 || errno != EINTR) return io_result(n);
  }
}

long socket_bytes_waiting(int socket) {
  int waiting = 0;
  // A count of 0 does not tell an idle connection from one the peer has ended; a receive does.
  if (ioctl(socket, FIONREAD, &waiting) != 0) return -1;
  return waiting;
}

Readiness wait_readable(int socket, int timeout_ms) { return wait_for(socket, POLLIN, timeout_ms); }

Readiness wait_writable(int socket, int timeout_ms) {
  return wait_for(socket, POLLOUT, timeout_ms);
}

bool socket_set_blocking(int socket, bool blocking) { return set_blocking(socket, blocking); }

// Only the sending side ends: the peer reads end of stream, while this side can still receive.
void socket_shutdown_sending(int socket) { ::shutdown(socket, SHUT_WR); }

void socket_close(int socket) {
  if (socket >= 0) ::close(socket);
}

}  // namespace vondrel::platform
