// A scripted peer on 127.0.0.1 for the SMTP and FTP client tests: it accepts one connection, runs
// the test's script against it on a thread of its own, and records every byte the client sent.
// Plain blocking sockets, apart from the code under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vondrel::test {

inline int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A listening socket on `address` (host order), port 0; its port is given back.
inline int listen_on(uint32_t address, uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(address);
  socklen_t length = sizeof at;
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(at.sin_port);
  return fd;
}

// A connection from `source` to `to_address`:`to_port`, or -1.
inline int connect_from(uint32_t source, uint32_t to_address, uint16_t to_port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(source);
  to.sin_addr.s_addr = htonl(to_address);
  to.sin_port = htons(to_port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0;
}

// One connection of the script: lines in, bytes out, everything received kept.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() { close(fd_); }

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Writes the bytes in pieces with a pause between them, so they arrive in separate receives.
  void write_slowly(std::string_view bytes, std::size_t piece, int pause_ms = 30) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      write(bytes.substr(at, piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
  }

  // Closes the connection from this side at once.
  void hang_up() { shutdown(fd_, SHUT_RDWR); }

  // The next line without its CR LF; empty when none came within the limit or the peer closed.
  std::string read_line(int timeout_ms = 5000) {
    int64_t deadline = now_ms() + timeout_ms;
    while (true) {
      std::size_t end = received.find("\r\n", consumed_);
      if (end != std::string::npos) {
        std::string line = received.substr(consumed_, end - consumed_);
        consumed_ = end + 2;
        return line;
      }
      if (!fill(deadline)) return {};
    }
  }

  // Reads until `marker` has arrived (true) or the limit passed.
  bool read_until(std::string_view marker, int timeout_ms = 5000) {
    int64_t deadline = now_ms() + timeout_ms;
    while (true) {
      std::size_t at = received.find(marker, consumed_);
      if (at != std::string::npos) {
        consumed_ = at + marker.size();
        return true;
      }
      if (!fill(deadline)) return false;
    }
  }

  // Reads until the client closes; false when it did not within the limit.
  bool wait_for_close(int timeout_ms = 5000) {
    int64_t deadline = now_ms() + timeout_ms;
    while (fill(deadline)) {
    }
    return closed_;
  }

  std::string received;

 private:
  bool fill(int64_t deadline) {
    if (closed_) return false;
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0 || !readable(fd_, left)) return false;
    char buffer[65536];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    received.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_;
  std::size_t consumed_ = 0;
  bool closed_ = false;
};

class ScriptServer {
 public:
  using Script = std::function<void(Peer&)>;

  // Waits up to `accept_ms` for one client, then runs the script and reads on until the client
  // closes (up to 5 s more).
  explicit ScriptServer(Script script, int accept_ms = 5000) {
    listener_ = listen_on(INADDR_LOOPBACK, &port_);
    thread_ = std::thread([this, script = std::move(script), accept_ms] {
      if (listener_ < 0 || !readable(listener_, accept_ms)) return;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      connected_ = true;
      Peer peer(fd);
      script(peer);
      closed_by_client_ = peer.wait_for_close();
      transcript_ = peer.received;
    });
  }
  ~ScriptServer() {
    finish();
    if (listener_ >= 0) close(listener_);
  }

  uint16_t port() const { return port_; }

  // Waits for the script's end; then the results below are complete.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  bool connected() { return finish(), connected_; }
  bool closed_by_client() { return finish(), closed_by_client_; }
  const std::string& transcript() { return finish(), transcript_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  bool connected_ = false, closed_by_client_ = false;
  std::string transcript_;
};

}  // namespace vondrel::test
