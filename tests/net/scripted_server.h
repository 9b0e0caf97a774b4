// A server on 127.0.0.1 that plays a script to each client: it records the request, then writes
// the script's pieces with the pauses between them, then holds the connection open for a while
// or closes it. Built on plain sockets, independent of the code under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vondrel::test {

// A TCP socket bound to 127.0.0.1:`port` (0: a port the system chooses), or -1. SO_REUSEADDR is
// set, as servers do, so connections of an earlier run waiting out TIME_WAIT do not count.
inline int bound_loopback_socket(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct ScriptStep {
  std::string bytes;
  int pause_ms = 0;  // before the bytes are written
  int repeat = 1;    // times the bytes are written (each after the pause)
};

class ScriptedServer {
 public:
  // `hold_ms`: how long the connection stays open after the script (-1: until the server is
  // destroyed). `port` 0 lets the system choose.
  explicit ScriptedServer(std::vector<ScriptStep> script, int hold_ms = 0, uint16_t port = 0)
      : script_(std::move(script)), hold_ms_(hold_ms) {
    listener_ = bound_loopback_socket(port);
    if (listener_ < 0 || listen(listener_, 16) != 0) {
      if (listener_ >= 0) close(listener_);
      listener_ = -1;
      return;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~ScriptedServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }
  int connections() const { return connections_; }

  // The bytes of the first request received so far.
  std::string request() {
    std::lock_guard<std::mutex> lock(mutex_);
    return request_;
  }

 private:
  bool sleep_ms(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !stop_;
  }

  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      read_request(client);
      play(client);
      close(client);
    }
  }

  // Reads until the blank line that ends a request head, or for at most a second.
  void read_request(int client) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::string got;
    while (got.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < end &&
           !stop_) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (connections_ == 1) request_ = got;
  }

  void play(int client) {
    for (const ScriptStep& step : script_) {
      for (int i = 0; i < step.repeat; ++i) {
        if (!sleep_ms(step.pause_ms)) return;
        std::size_t sent = 0;
        while (sent < step.bytes.size()) {
          ssize_t n =
              send(client, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) return;  // the client has gone
          sent += static_cast<std::size_t>(n);
        }
      }
    }
    if (hold_ms_ < 0) {
      while (sleep_ms(20)) {
      }
    } else {
      sleep_ms(hold_ms_);
    }
  }

  std::vector<ScriptStep> script_;
  int hold_ms_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

}  // namespace vondrel::test
