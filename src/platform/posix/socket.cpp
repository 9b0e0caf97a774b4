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

sockaddr_in to_sockaddr(Ipv4Endpoint endpoint) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(endpoint.address);
  sa.sin_port = htons(endpoint.port);
  return sa;
}

Ipv4Endpoint from_sockaddr(const sockaddr_in& sa) {
  return {ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

bool set_blocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  if (flags == -1) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Waits for `events` on one descriptor. The limit is kept across signals by recomputing what is
// left of it.
Readiness wait_for(int fd, short events, int timeout_ms) {
  int64_t deadline = timeout_ms < 0 ? 0 : monotonic_ms() + timeout_ms;
  for (;;) {
    pollfd p{fd, events, 0};
    int wait =
        timeout_ms < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, deadline - monotonic_ms()));
    int n = poll(&p, 1, wait);
    if (n > 0) {
      if (p.revents & events) return Readiness::ready;
      return Readiness::failed;  // POLLERR, POLLHUP or POLLNVAL without the asked event
    }
    if (n == 0) return Readiness::not_ready;
    if (errno != EINTR) return Readiness::failed;
  }
}

long io_result(ssize_t n) {
  if (n >= 0) return static_cast<long>(n);
  return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSocketWouldBlock : kSocketError;
}

}  // namespace

std::string ipv4_text(uint32_t address) {
  in_addr a{htonl(address)};
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::optional<uint32_t> resolve_ipv4(std::string_view host) {
  if (host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;
  std::string name(host);
  // inet_aton reads the same dotted forms as inet_addr ("127.1" included) and, unlike it, can
  // tell 255.255.255.255 from a failure.
  in_addr a{};
  if (inet_aton(name.c_str(), &a)) return ntohl(a.s_addr);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  std::optional<uint32_t> address;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && ai->ai_addr) {
      address = ntohl(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
      break;
    }
  }
  freeaddrinfo(found);
  return address;
}

int tcp_connect(Ipv4Endpoint to, int timeout_ms) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd == -1) return -1;
  sockaddr_in sa = to_sockaddr(to);
  bool limited = timeout_ms >= 0;
  if (limited && !set_blocking(fd, false)) {
    ::close(fd);
    return -1;
  }
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (rc == -1 && (errno == EINPROGRESS || errno == EINTR)) {
    // The attempt goes on in the background (also after a signal in blocking mode); its outcome
    // shows as writability and SO_ERROR.
    if (wait_for(fd, POLLOUT, limited ? timeout_ms : -1) == Readiness::not_ready) {
      ::close(fd);
      return -1;
    }
    int error = 0;
    socklen_t len = sizeof error;
    rc = (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) ? 0 : -1;
  }
  if (rc != 0 || (limited && !set_blocking(fd, true))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int tcp_listen(Ipv4Endpoint local, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd == -1) return -1;
  sockaddr_in sa = to_sockaddr(local);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int tcp_accept(int listener, Ipv4Endpoint* peer) {
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      if (peer) *peer = from_sockaddr(sa);
      return fd;
    }
    if (errno != EINTR) return -1;
  }
}

std::optional<Ipv4Endpoint> local_endpoint(int socket) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
    return std::nullopt;
  return from_sockaddr(sa);
}

std::optional<Ipv4Endpoint> peer_endpoint(int socket) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
    return std::nullopt;
  return from_sockaddr(sa);
}

long socket_send(int socket, const void* bytes, std::size_t count, bool dont_wait) {
  for (;;) {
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
  if (ioctl(socket, FIONREAD, &waiting) != 0) return -1;
  return waiting;
}

Readiness wait_readable(int socket, int timeout_ms) { return wait_for(socket, POLLIN, timeout_ms); }

Readiness wait_writable(int socket, int timeout_ms) {
  return wait_for(socket, POLLOUT, timeout_ms);
}

void socket_close(int socket) {
  if (socket >= 0) ::close(socket);
}

}  // namespace vondrel::platform
