// SPDX-License-Identifier: MIT
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/call/progress.h"
#include "base/encoding/crc32.h"
#include "crypto/digest.h"
#include "platform/file.h"
#include "platform/system_info.h"

namespace vondrel::crypto {

namespace {

// Blocks small enough to stay in a core's own cache between the read that fills one and the
// checksum that reads it back.
constexpr std::size_t kBlockSize = 512 * 1024;
// Files from this size on are checksummed in parts on several threads, one part each: the
// checksum costs about as much as the read, so one thread alone would take twice as long as the
// read alone.
constexpr int64_t kSplitSize = 32 << 20;
// Each part at least this long, and at most this many parts.
constexpr int64_t kLeastPart = 16 << 20;
constexpr int kMostParts = 4;
constexpr int64_t kToTheEnd = INT64_MAX;

struct Span {
  uint32_t crc = 0;
  int64_t length = 0;  // bytes read
  int error = 0;       // errno of a read that failed
};

// Checksums the file in whole blocks from `offset` until `end` or the end of the file, counting
// each block for the call's progress (`owner`: on the thread that reports it).
Span checksum_span(const platform::File& file, int64_t offset, int64_t end, char* block,
                   base::PartProgress& progress, bool owner) {
  Span span;
  for (;;) {
    std::size_t got = 0;
    span.error = file.read_at(static_cast<uint64_t>(offset + span.length), block, kBlockSize, got);
    if (span.error != 0) return span;
    span.crc = checksum::crc32_update(span.crc, {block, got});
    span.length += static_cast<int64_t>(got);
    if (!progress.add(static_cast<int64_t>(got), owner)) {
      span.error = ECANCELED;
      return span;
    }
    if (got < kBlockSize || (end != kToTheEnd && offset + span.length >= end)) return span;
  }
}

// How many parts a file of this size is checksummed in: two at least from kSplitSize on (as on
// a single processor, where nothing is lost by it), more where there are processors for them.
int parts_for(int64_t size) {
  if (size < kSplitSize) return 1;
  int parts = platform::usable_processors();
  if (parts > kMostParts) parts = kMostParts;
  if (parts > size / kLeastPart) parts = static_cast<int>(size / kLeastPart);
  return parts < 2 ? 2 : parts;
}

// The parts' checksums joined in order. A part that ended before its end means the file shrank
// while it was read: the bytes before that end are what it holds.
FileCrc joined(const std::vector<Span>& spans, const std::vector<int64_t>& starts) {
  for (const Span& span : spans)
    if (span.error != 0) return {0, span.error};
  uint32_t crc = spans[0].crc;
  for (std::size_t k = 1; k < spans.size(); ++k) {
    if (starts[k - 1] + spans[k - 1].length < starts[k]) break;
    crc = checksum::crc32_joined(crc, spans[k].crc, static_cast<uint64_t>(spans[k].length));
  }
  return {crc, 0};
}

}  // namespace

FileCrc file_crc32(std::string_view path) {
  // Non-blocking and regular files only: a FIFO or a device fails at once.
  const platform::File file = platform::File::open_regular(path);
  if (!file.is_open()) return {0, errno != 0 ? errno : ENOENT};
  file.expect_sequential_reading();
  const int64_t size = file.size();
  const int parts = parts_for(size);
  const std::unique_ptr<char[]> memory(new (std::nothrow) char[parts * kBlockSize]);
  if (!memory) return {0, ENOMEM};
  base::Progress progress;
  if (!progress.start(size)) return {0, ECANCELED};
  base::PartProgress counts(progress);
  auto finished = [&counts](FileCrc result) {
    if (result.error == 0 && !counts.finish()) result = {0, ECANCELED};
    return result;
  };
  if (parts == 1) {
    const Span whole = checksum_span(file, 0, kToTheEnd, memory.get(), counts, true);
    return finished({whole.crc, whole.error});
  }

  // Parts of whole blocks; the last reads to the end of the file, however long it is by then.
  // Each part but the first runs on a helper thread; one that cannot be started runs here.
  std::vector<int64_t> starts(static_cast<std::size_t>(parts));
  const int64_t blocks = size / static_cast<int64_t>(kBlockSize);
  for (int k = 0; k < parts; ++k)
    starts[static_cast<std::size_t>(k)] = blocks * k / parts * static_cast<int64_t>(kBlockSize);
  std::vector<Span> spans(static_cast<std::size_t>(parts));
  // Only the calling thread reports; the helpers add their blocks to the count it reports.
  const std::thread::id caller = std::this_thread::get_id();
  auto run = [&](std::size_t k) {
    const int64_t end = k + 1 < starts.size() ? starts[k + 1] : kToTheEnd;
    spans[k] = checksum_span(file, starts[k], end, memory.get() + k * kBlockSize, counts,
                             std::this_thread::get_id() == caller);
  };
  std::vector<std::thread> helpers;
  std::vector<std::size_t> left;
  for (std::size_t k = 1; k < spans.size(); ++k) {
    try {
      helpers.emplace_back(run, k);
    } catch (const std::system_error&) {
      left.push_back(k);
    }
  }
  run(0);
  for (std::size_t k : left) run(k);
  for (std::thread& helper : helpers) helper.join();
  return finished(joined(spans, starts));
}

}  // namespace vondrel::crypto
