// SPDX-License-Identifier: MIT
// A lock on a fixed resource of the machine (a well-known port) that every test run sees, from any
// checkout and from a chroot on the same machine: CTest's RESOURCE_LOCK keeps apart only the tests
// of one run. The lock is an abstract Unix socket name, which belongs to the network namespace
// rather than to a folder, and is let go when the process ends however it ends.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

namespace vondrel::test {

class MachineLock {
 public:
  // Waits up to `limit` for the lock named `name` ("port21").
  explicit MachineLock(const std::string& name,
                       std::chrono::steady_clock::duration limit = std::chrono::minutes(5)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "vondrel-test-lock-" + name;
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) return;
      if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) == 0) return;
      const int error = errno;
      close(fd_);
      fd_ = -1;
      if (error != EADDRINUSE || std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~MachineLock() {
    if (fd_ >= 0) close(fd_);
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vondrel::test
