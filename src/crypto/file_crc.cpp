#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "base/crc32.h"
#include "crypto/digest.h"
#include "platform/file.h"

namespace vondrel::crypto {

namespace {

constexpr std::size_t kBlockSize = 512 * 1024;
// Files from this size on are checksummed as two halves on two threads.
constexpr int64_t kSplitSize = 32 << 20;
constexpr int64_t kToTheEnd = INT64_MAX;

struct Span {
  uint32_t crc = 0;
  int64_t length = 0;  // bytes read
  int error = 0;       // errno of a read that failed
};

// Checksums the file in whole blocks from `offset` until `end` or the end of the file.
Span checksum_span(const platform::File& file, int64_t offset, int64_t end, char* block) {
  Span span;
  for (;;) {
    std::size_t got = 0;
    span.error = file.read_at(static_cast<uint64_t>(offset + span.length), block, kBlockSize, got);
    if (span.error != 0) return span;
    span.crc = checksum::crc32_update(span.crc, {block, got});
    span.length += static_cast<int64_t>(got);
    if (got < kBlockSize || (end != kToTheEnd && offset + span.length >= end)) return span;
  }
}

}  // namespace

FileCrc file_crc32(std::string_view path) {
  // Non-blocking and regular files only: a FIFO or a device fails at once.
  const platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) return {0, errno != 0 ? errno : ENOENT};
  const int64_t size = file.size();
  const bool split = size >= kSplitSize;
  const std::unique_ptr<char[]> memory(new (std::nothrow) char[(split ? 2 : 1) * kBlockSize]);
  if (!memory) return {0, ENOMEM};
  if (!split) {
    const Span whole = checksum_span(file, 0, kToTheEnd, memory.get());
    return {whole.crc, whole.error};
  }

  // The first half (whole blocks) here, the rest on a helper thread, joined with zlib's
  // combination of two checksums.
  const int64_t middle =
      size / 2 / static_cast<int64_t>(kBlockSize) * static_cast<int64_t>(kBlockSize);
  Span second;
  std::thread helper;
  try {
    helper = std::thread(
        [&] { second = checksum_span(file, middle, kToTheEnd, memory.get() + kBlockSize); });
  } catch (const std::system_error&) {
    const Span whole = checksum_span(file, 0, kToTheEnd, memory.get());
    return {whole.crc, whole.error};
  }
  const Span first = checksum_span(file, 0, middle, memory.get());
  helper.join();
  if (first.error != 0) return {0, first.error};
  if (second.error != 0) return {0, second.error};
  // The file shrank while it was read: the bytes before the end found are what it holds.
  if (first.length < middle) return {first.crc, 0};
  return {checksum::crc32_joined(first.crc, second.crc, static_cast<uint64_t>(second.length)), 0};
}

}  // namespace vondrel::crypto
