// SPDX-License-Identifier: MIT
// Reading, writing and copying over plain descriptors, shared by the file services of this
// folder. Not an interface for the families: they use File, ReplacingFile and PositionedFile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace vondrel::platform::posix {

// Linux moves at most this much per read, write or copy call.
inline constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// Reads up to n bytes, resuming after signals; 0 at the end, -1 on an error (errno tells).
int64_t read_some(int fd, char* to, std::size_t n);

// Writes all n bytes, over short writes and signals; false on an error (errno tells).
bool write_all(int fd, const char* from, std::size_t n);

// Copies the rest of `from` to `to` through the kernel's copy path where the file systems allow
// it, else by reading and writing; false on an error (errno tells; ECANCELED when the watch
// stopped it). `expected_size` is the source's reported size: files such as those of /proc
// report none and are read instead.
bool copy_contents(int from, int to, int64_t expected_size, const CopyWatch& watch = {});

}  // namespace vondrel::platform::posix
