// SPDX-License-Identifier: MIT
#include "files/file_content.h"

#include <cerrno>
#include <memory>

#include "base/last_error.h"
#include "files/separator_count.h"
#include "platform/file.h"
#include "platform/replacing_file.h"

namespace vondrel::files {

namespace {

// Read size for counting: large enough that system calls cost little, small enough to stay in
// the processor's second-level cache between the read and the count.
constexpr std::size_t kCountBlock = 256 * 1024;

// For files that report no size (those of /proc, say): read until the end.
constexpr std::size_t kUnsizedStep = 64 * 1024;

// Records why a file could not be read (errno) and gives the failure result.
int32_t read_failed(std::string_view export_name) {
  base::fail(export_name, errno != 0 ? errno : EIO);
  return 0;
}

}  // namespace

void load_file(std::string_view path, Output& out) {
  platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) {
    read_failed("LoadFile");
    return;
  }
  const std::size_t start = out.size();
  int64_t size = file.size();
  if (size > 0) {
    // One block of the file's size, filled by one read where the system allows.
    auto want = static_cast<std::size_t>(size);
    char* at = out.reserve(want);
    int64_t got = file.read_full(at, want);
    if (got < 0) {
      read_failed("LoadFile");
      out.truncate(start);
      return;
    }
    // A file that shrank since its size was taken gives what it still holds.
    out.give_back(want - static_cast<std::size_t>(got));
    return;
  }
  for (;;) {
    char* at = out.reserve(kUnsizedStep);
    int64_t got = file.read_some(at, kUnsizedStep);
    if (got <= 0) {
      out.give_back(kUnsizedStep);
      if (got < 0) {
        read_failed("LoadFile");
        out.truncate(start);
      }
      return;
    }
    out.give_back(kUnsizedStep - static_cast<std::size_t>(got));
  }
}

int32_t save_file(std::string_view path, std::string_view text) {
  platform::ReplacingFile file(path);
  file.write(text);
  if (!file.commit()) return base::fail("SaveFile", file.error());
  return 0;
}

int32_t count_lines(std::string_view path, std::string_view separator) {
  if (separator.empty()) return 0;
  platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) return read_failed("CountLines");
  std::unique_ptr<char[]> block(new char[kCountBlock]);
  SeparatorCounter counter(separator);
  for (;;) {
    int64_t got = file.read_some(block.get(), kCountBlock);
    if (got < 0) return read_failed("CountLines");
    if (got == 0 || !counter.feed(block.get(), static_cast<std::size_t>(got))) break;
  }
  // The count is a 32-bit integer that wraps around, as all of the library's integers do.
  return static_cast<int32_t>(static_cast<uint32_t>(counter.count()));
}

}  // namespace vondrel::files
