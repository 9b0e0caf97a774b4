// SPDX-License-Identifier: MIT
// Joining whole raw deflate streams into one. The compressor that makes the pieces of a large
// entry writes complete streams only, each ending with a final block; a stream whose final block
// is marked non-final and followed by an empty stored block instead ends on a byte boundary,
// where the next piece's first block may begin. Finding the final block's header, and the bit
// where that block ends, takes a walk over the stream's blocks: their Huffman codes are decoded,
// the data is not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vondrel::archive {

// The bytes open_end() may add to a stream.
inline constexpr std::size_t kOpenEndRoom = 5;

class DeflateEnds {
 public:
  // Turns the complete raw deflate stream in stream[0..size) into one that goes on (size grows
  // by at most kOpenEndRoom, which the buffer must have room for). False, with the stream
  // unchanged, when the bytes are not one well-formed deflate stream ending in their last byte.
  bool open_end(unsigned char* stream, std::size_t& size);

  // A canonical Huffman code as a table indexed by the stream's next `bits` bits: each entry
  // holds symbol << 4 | code length, or 0 where no code begins.
  struct Code {
    std::array<uint16_t, 1 << 15> table;
    unsigned bits = 0;
  };

 private:
  Code literals_;   // literals, lengths and the end of the block
  Code distances_;  // the distances of matches
  Code lengths_;    // the code lengths of a dynamic block's two codes
};

}  // namespace vondrel::archive
