// SPDX-License-Identifier: MIT
#include "files/file_content.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/call/last_error.h"
#include "base/call/progress.h"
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

// With a progress function, whole files are read and written in blocks of this size, so that it
// hears of them often and a cancel takes effect within one.
constexpr std::size_t kReportedBlock = 4 << 20;

// Records why a file could not be read (errno) and gives the failure result.
int32_t read_failed(std::string_view export_name) {
  base::fail(export_name, errno != 0 ? errno : EIO);
  return 0;
}

// A file of a known size into one block of that size: one read where the system allows, reads of
// kReportedBlock when they are reported. The count read (less than `want` when the file shrank
// since its size was taken), -1 when a read failed, -2 when the call was cancelled.
int64_t read_sized(platform::File& file, char* at, std::size_t want, base::Progress& progress) {
  const std::size_t step = progress.on() ? kReportedBlock : want;
  std::size_t got = 0;
  while (got < want) {
    const std::size_t asked = std::min(step, want - got);
    int64_t n = file.read_full(at + got, asked);
    if (n < 0) return -1;
    got += static_cast<std::size_t>(n);
    if (!progress.add(n)) return -2;
    if (static_cast<std::size_t>(n) < asked) break;
  }
  return static_cast<int64_t>(got);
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
  base::Progress progress;
  auto given_up = [&](int64_t result) {
    if (result == -1) read_failed("LoadFile");  // first, while errno tells
    if (result == -2) base::cancelled("LoadFile");
    out.truncate(start);
  };
  if (!progress.start(size > 0 ? size : -1)) return given_up(-2);
  if (size > 0) {
    auto want = static_cast<std::size_t>(size);
    int64_t got = read_sized(file, out.reserve(want), want, progress);
    if (got < 0) return given_up(got);
    out.give_back(want - static_cast<std::size_t>(got));
  } else {
    for (;;) {
      char* at = out.reserve(kUnsizedStep);
      int64_t got = file.read_some(at, kUnsizedStep);
      if (got < 0) return given_up(-1);
      out.give_back(kUnsizedStep - static_cast<std::size_t>(got));
      if (got == 0) break;
      if (!progress.add(got)) return given_up(-2);
    }
  }
  if (!progress.finish()) given_up(-2);
}

int32_t save_file(std::string_view path, std::string_view text) {
  base::Progress progress;
  if (!progress.start(static_cast<int64_t>(text.size()))) return base::cancelled("SaveFile");
  platform::ReplacingFile file(path);
  // One write where nothing is reported; otherwise blocks, each reported as it goes.
  const std::size_t step = progress.on() ? kReportedBlock : std::max<std::size_t>(text.size(), 1);
  for (std::size_t at = 0; at < text.size() && file.ok(); at += step) {
    std::string_view block = text.substr(at, step);
    if (file.write(block) && !progress.add(static_cast<int64_t>(block.size())))
      return base::cancelled("SaveFile");
  }
  // The last report before the new file takes the old one's place, so a cancel there still
  // leaves the old file.
  if (file.ok() && !progress.finish()) return base::cancelled("SaveFile");
  if (!file.commit()) return base::fail("SaveFile", file.error());
  return 0;
}

int32_t count_lines(std::string_view path, std::string_view separator) {
  if (separator.empty()) return 0;
  platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) return read_failed("CountLines");
  std::unique_ptr<char[]> block(new char[kCountBlock]);
  SeparatorCounter counter(separator);
  base::Progress progress;
  auto cancelled = [] {
    base::cancelled("CountLines");
    return 0;
  };
  if (!progress.start(file.size())) return cancelled();
  for (;;) {
    int64_t got = file.read_some(block.get(), kCountBlock);
    if (got < 0) return read_failed("CountLines");
    if (got == 0 || !counter.feed(block.get(), static_cast<std::size_t>(got))) break;
    if (!progress.add(got)) return cancelled();
  }
  if (!progress.finish()) return cancelled();
  // The count is a 32-bit integer that wraps around, as all of the library's integers do.
  return static_cast<int32_t>(static_cast<uint32_t>(counter.count()));
}

}  // namespace vondrel::files
