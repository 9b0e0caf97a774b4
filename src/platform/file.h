// SPDX-License-Identifier: MIT
// Regular files opened for reading: what the families read whole, count through or checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/file_errors.h"

namespace vondrel::platform {

// Follows a copy of a file's `total` bytes: told 0 before the first byte moves, the count copied
// after each piece (a few MiB), and the whole count once more with `done` when every byte is
// copied but the copy has not taken its place yet. False stops the copy, which then fails with
// ECANCELED. An empty watch leaves the copy to go in as few pieces as the system allows.
using CopyWatch = std::function<bool(int64_t copied, int64_t total, bool done)>;

// One open file; closed when the object goes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}

  bool is_open() const { return fd_.is_open(); }

  // Opens a regular file for reading; any other kind of entry (a folder, a pipe, a device) is
  // refused without waiting for it. A failure leaves its reason in errno (EISDIR for a folder,
  // kNotRegularFile for other kinds).
  static File open_regular(std::string_view path);

  // The size fstat reports.
  int64_t size() const;
  // Tells the system the file will be read from start to end, so that it reads ahead further.
  // Only a hint: nothing fails without it.
  void expect_sequential_reading() const;
  // Whether the file belongs to the calling process's effective user and gives the group and
  // others no permission at all: what a file of secrets must be.
  bool private_to_caller() const;
  // Reads up to n bytes; 0 at the end of the file, -1 on an error. Resumes after signals.
  int64_t read_some(char* to, std::size_t n);
  // Reads until n bytes or the end of the file; the count read, -1 on an error.
  int64_t read_full(char* to, std::size_t n);
  // See Descriptor::read_at: 0 or the errno of the failure, `got` the count read.
  int read_at(uint64_t offset, char* to, std::size_t n, std::size_t& got) const {
    return fd_.read_at(offset, to, n, got);
  }

  int descriptor() const { return fd_.get(); }
  // Hands the descriptor over to the caller; the object is closed afterwards.
  int release() { return fd_.release(); }

 private:
  Descriptor fd_;
};

}  // namespace vondrel::platform
