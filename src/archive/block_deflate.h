// SPDX-License-Identifier: MIT
// Deflate for ZIP entries: a whole small buffer at once, or a large file in blocks compressed on
// several threads and joined into one raw deflate stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vondrel::archive {

// Deflates `in` (raw, level 6) into `out`; the compressed size, or 0 when it does not fit in
// `capacity` bytes (give capacity in.size() - 1 to learn whether deflate makes it smaller).
std::size_t deflate_buffer(std::string_view in, char* out, std::size_t capacity);

// Bytes of input per block. Each block is deflated on its own and ended on a byte boundary, so
// the pieces join into one stream; what a block loses by not reaching back into the one before
// it is a fraction of a percent at this size.
inline constexpr std::size_t kDeflateBlock = std::size_t{1024} << 10;

struct StreamResult {
  int error = 0;             // 0, or the errno of the failed read or write
  bool read_failed = false;  // whether `error` came from `read`
  uint32_t crc = 0;
  uint64_t in_size = 0;
  uint64_t out_size = 0;
};

// Reads up to n bytes into the buffer and sets `got` (less than n only at the end); 0 or errno.
using BlockReader = std::function<int(char* to, std::size_t n, std::size_t& got)>;
// Takes the next piece of the compressed stream; 0 or errno.
using PieceWriter = std::function<int(std::string_view piece)>;

// Deflates everything `read` gives, `size` bytes at most, on `threads` worker threads, handing
// the stream to `write` in order. Memory stays at a few blocks per thread whatever the size.
StreamResult deflate_stream(const BlockReader& read, uint64_t size, const PieceWriter& write,
                            int threads);

}  // namespace vondrel::archive
