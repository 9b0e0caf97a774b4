// SPDX-License-Identifier: MIT
// Files read and written at given offsets, for formats that are grown in place (an archive whose
// directory is rewritten after each new entry). Every operation gives 0 or the errno of the
// failure, so the caller can say why it failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/descriptor.h"

namespace vondrel::platform {

class PositionedFile {
 public:
  PositionedFile() = default;
  // A file opened elsewhere (a new archive's ReplacingFile, for one).
  explicit PositionedFile(Descriptor fd) : fd_(std::move(fd)) {}

  // Opens a regular file for reading. Any other kind of entry (a folder, a pipe, a device) is
  // refused with EINVAL, without waiting for a writer to appear on a pipe.
  static int open_for_reading(std::string_view path, PositionedFile& file);
  // Opens an existing regular file for reading and writing (refusing other kinds as above).
  static int open_for_update(std::string_view path, PositionedFile& file);

  bool is_open() const { return fd_.is_open(); }

  // Writes the pieces one after another from the offset, all or nothing reported: a short
  // write that makes no progress (a full disk) gives its errno.
  int write_at(uint64_t offset, std::span<const std::string_view> pieces);
  // Reads up to n bytes from the offset; `got` is the count read (less than n only at the end).
  int read_at(uint64_t offset, char* to, std::size_t n, std::size_t& got) const {
    return fd_.read_at(offset, to, n, got);
  }
  int truncate(uint64_t size);
  // Flushes what was written to the disk (fdatasync), so that it survives a power cut.
  int sync();
  // Whether the path still names this open file (it was not removed, renamed or replaced).
  bool is_at(std::string_view path) const;
  // Size, modification time (seconds since 1970, UTC) and permission bits as fstat gives them.
  int status(uint64_t& size, int64_t& modified, uint32_t& mode) const;
  // Closes the file; the errno of a failed close.
  int close() { return fd_.close(); }

 private:
  Descriptor fd_;
};

}  // namespace vondrel::platform
