// SPDX-License-Identifier: MIT
// An open file descriptor with one owner. Files read whole, files grown at offsets and folders
// walked relative to their parent all hold one, so closing, moving and positioned reading are
// written once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondrel::platform {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  bool is_open() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Hands the descriptor over to the caller; the object is closed afterwards.
  int release();
  // Closes the descriptor; 0, or the errno of a failed close. The descriptor is gone after close
  // even when it reports an error, so it is never closed twice.
  int close();

  // Reads up to n bytes from the offset without moving the file position, so several threads
  // can read one file at once. `got` is the count read, less than n only at the end of the file;
  // the result is 0 or the errno of the failure. Resumes after signals.
  int read_at(uint64_t offset, char* to, std::size_t n, std::size_t& got) const;

 private:
  int fd_ = -1;
};

}  // namespace vondrel::platform
