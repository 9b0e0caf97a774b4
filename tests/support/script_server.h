// SPDX-License-Identifier: MIT
// A scripted peer on the loopback interface for the client tests: it accepts connections and runs
// the test's script against each one on a thread of its own, recording every byte the client
// sent. A script is either a function over the connection (the SMTP and FTP dialogues) or a list
// of timed answer pieces played after the request head (the HTTP answers). Plain blocking sockets
// with OpenSSL's server side for TLS, apart from the code under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vondrel::test {

inline int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A TCP socket bound to `address` (host order) and `port` (0: a port the system chooses), or -1.
// SO_REUSEADDR is set, as servers do, so connections of an earlier run waiting out TIME_WAIT do
// not count.
inline int bound_socket(uint32_t address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(address);
  at.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline int bound_loopback_socket(uint16_t port) { return bound_socket(INADDR_LOOPBACK, port); }

// The same on ::1 (IPv6 only), or -1 where the machine has no IPv6 loopback.
inline int bound_ipv6_loopback_socket(uint16_t port) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  sockaddr_in6 at{};
  at.sin6_family = AF_INET6;
  at.sin6_addr = in6addr_loopback;
  at.sin6_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The port a bound socket has, in host order (either family).
inline uint16_t local_port(int fd) {
  sockaddr_storage at{};
  socklen_t length = sizeof at;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) return 0;
  if (at.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&at)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&at)->sin_port);
}

// A listening socket on `address` (host order), port 0; its port is given back.
inline int listen_on(uint32_t address, uint16_t* port) {
  int fd = bound_socket(address, 0);
  if (fd < 0 || listen(fd, 8) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = local_port(fd);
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
  // `stopping`, when given, is the server's flag that cuts pauses and waits short.
  explicit Peer(int fd, const std::atomic<bool>* stopping = nullptr)
      : fd_(fd), stopping_(stopping) {}
  ~Peer() {
    if (ssl_) {
      if (!hung_up_) SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    if (context_) SSL_CTX_free(context_);
    close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Runs the server side of a TLS handshake with this certificate; from then on every read and
  // write goes through TLS. False when the handshake failed (the client refused the certificate,
  // say); the reason is in tls_error.
  bool start_tls(const std::string& certificate_file, const std::string& key_file) {
    // OpenSSL writes with write(), which raises SIGPIPE when the client has gone.
    signal(SIGPIPE, SIG_IGN);
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ || SSL_CTX_use_certificate_chain_file(context_, certificate_file.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, key_file.c_str(), SSL_FILETYPE_PEM) != 1) {
      tls_error = "bad certificate files";
      return false;
    }
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    // The client's handshake has its own limit; this side waits at most 5 s for it.
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (SSL_accept(ssl_) != 1) {
      tls_error = "handshake failed";
      SSL_free(ssl_);
      ssl_ = nullptr;
      return false;
    }
    return true;
  }
  std::string tls_error;

  // Writes all of `bytes`; false when the client has gone.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                       : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Writes the bytes in pieces with a pause between them, so they arrive in separate receives.
  void write_slowly(std::string_view bytes, std::size_t piece, int pause_ms = 30) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      write(bytes.substr(at, piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
  }

  // Closes the connection from this side at once; over TLS, after a TLS close unless `tls_close`
  // is false (a bare TCP close, as an attacker cutting the stream would make).
  void hang_up(bool tls_close = true) {
    if (ssl_ && tls_close) SSL_shutdown(ssl_);
    shutdown(fd_, SHUT_RDWR);
    hung_up_ = true;
  }

  // Ends the connection with a TCP reset (as a crashed server or a middlebox cutting it would):
  // closing with a zero linger time discards what is unsent and sends RST.
  void reset() {
    linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    shutdown(fd_, SHUT_RD);
    hung_up_ = true;
  }

  // Waits `ms` (-1: until the server stops); false when the server is stopping.
  bool pause(int ms) {
    int64_t end = now_ms() + ms;
    while (!stopping() && (ms < 0 || now_ms() < end))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !stopping();
  }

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

  int fd() const { return fd_; }

  // Everything received so far. A server's record of it is updated after every receive.
  std::string received;
  std::function<void(const std::string&)> on_receive;

 private:
  bool stopping() const { return stopping_ && stopping_->load(); }

  // One receive, in slices of 20 ms so a stopping server is noticed.
  bool fill(int64_t deadline) {
    while (!closed_ && !stopping()) {
      int left = static_cast<int>(deadline - now_ms());
      if (left <= 0) return false;
      if (!(ssl_ && SSL_pending(ssl_) > 0) && !readable(fd_, left < 20 ? left : 20)) continue;
      char buffer[65536];
      ssize_t n =
          ssl_ ? SSL_read(ssl_, buffer, sizeof buffer) : recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        return false;
      }
      received.append(buffer, static_cast<std::size_t>(n));
      if (on_receive) on_receive(received);
      return true;
    }
    return false;
  }

  int fd_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  bool hung_up_ = false;
  const std::atomic<bool>* stopping_;
  std::size_t consumed_ = 0;
  bool closed_ = false;
};

// A piece of an answer: written after the pause, `repeat` times (each after the pause). With
// `reset`, the connection then ends with a TCP reset instead of an orderly close.
struct ScriptStep {
  std::string bytes;
  int pause_ms = 0;
  int repeat = 1;
  bool reset = false;
};

class ScriptServer {
 public:
  using Script = std::function<void(Peer&)>;

  struct Options {
    // How many clients to serve, one after the other; 0: every client until destroyed.
    int clients = 1;
    // How long to wait for each client (-1: until destroyed).
    int accept_ms = 5000;
    // After the script, read on until the client closes (up to 5 s more); otherwise the server
    // closes the connection when the script ends.
    bool wait_for_close = true;
    bool ipv6 = false;  // listen on ::1 instead of 127.0.0.1
    uint16_t port = 0;  // 0: a port the system chooses
    // When set, each connection starts with a TLS handshake with this certificate and key (PEM
    // files); a client that fails it is dropped without the script.
    std::string tls_certificate, tls_key;
  };

  // Serves one client with `script`: waits up to `accept_ms` for it, runs the script, then reads
  // on until the client closes.
  explicit ScriptServer(Script script, int accept_ms = 5000)
      : ScriptServer(std::move(script), Options{1, accept_ms, true, false, 0, {}, {}}) {}

  // Serves every client that connects until destroyed: reads its request head (up to a second),
  // writes the steps, then keeps the connection open for `hold_ms` (-1: until destroyed) and
  // closes it.
  explicit ScriptServer(std::vector<ScriptStep> steps, int hold_ms = 0, Options options = every())
      : ScriptServer(answer(std::move(steps), hold_ms), options) {}

  ScriptServer(Script script, Options options) : options_(options) {
    listener_ = options.ipv6 ? bound_ipv6_loopback_socket(options.port)
                             : bound_loopback_socket(options.port);
    if (listener_ < 0 || listen(listener_, 16) != 0) {
      if (listener_ >= 0) close(listener_);
      listener_ = -1;
      return;
    }
    port_ = local_port(listener_);
    thread_ = std::thread([this, script = std::move(script)] { serve(script); });
  }

  // A one-client server lets its script end (as finish() does); one serving every client stops.
  ~ScriptServer() {
    if (options_.clients != 1) stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }

  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  // Options for serving every client until destroyed, closing after each script.
  static Options every() { return Options{0, -1, false, false, 0, {}, {}}; }

  // Plays the steps after the request head: the script of the step-list constructor.
  static Script answer(std::vector<ScriptStep> steps, int hold_ms) {
    return [steps = std::move(steps), hold_ms](Peer& peer) {
      peer.read_until("\r\n\r\n", 1000);
      for (const ScriptStep& step : steps) {
        for (int i = 0; i < step.repeat; ++i) {
          if (!peer.pause(step.pause_ms)) return;
          if (!peer.write(step.bytes)) return;
        }
        if (step.reset) return peer.reset();
      }
      peer.pause(hold_ms);
    };
  }

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }
  // Clients accepted so far, and those of them whose TLS handshake failed.
  int connections() const { return connections_; }
  int tls_failures() const { return tls_failures_; }

  // What the first client sent so far (for a step list: its request head, and any body).
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return transcripts_.empty() ? std::string() : transcripts_.front();
  }
  // What client `index` (0: the first) sent so far.
  std::string request(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return index < transcripts_.size() ? transcripts_[index] : std::string();
  }

  // Waits for a one-client server's script to end; then the results below are complete.
  void finish() {
    if (thread_.joinable()) thread_.join();
  }
  bool connected() { return finish(), connections_ > 0; }
  bool closed_by_client() { return finish(), closed_by_client_; }
  std::string transcript() { return finish(), request(); }

 private:
  void serve(const Script& script) {
    int64_t accept_end = now_ms() + options_.accept_ms;
    for (int served = 0; !stop_ && (options_.clients == 0 || served < options_.clients);) {
      if (options_.accept_ms >= 0 && now_ms() >= accept_end) return;
      if (!readable(listener_, 20)) continue;
      int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++served;
      std::size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = transcripts_.size();
        transcripts_.emplace_back();
      }
      ++connections_;
      Peer peer(fd, &stop_);
      peer.on_receive = [this, index](const std::string& received) {
        std::lock_guard<std::mutex> lock(mutex_);
        transcripts_[index] = received;
      };
      if (!options_.tls_certificate.empty() &&
          !peer.start_tls(options_.tls_certificate, options_.tls_key)) {
        ++tls_failures_;
        continue;
      }
      script(peer);
      if (options_.wait_for_close) closed_by_client_ = peer.wait_for_close();
      accept_end = now_ms() + options_.accept_ms;
    }
  }

  Options options_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> tls_failures_{0};
  std::atomic<bool> closed_by_client_{false};
  std::mutex mutex_;
  std::vector<std::string> transcripts_;
  std::thread thread_;
};

}  // namespace vondrel::test
