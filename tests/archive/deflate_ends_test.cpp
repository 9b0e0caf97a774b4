// SPDX-License-Identifier: MIT
// Opening the end of a deflate stream: made by zlib in each of the three kinds of block, opened,
// and followed by a second stream, the two inflate to both inputs one after the other.
#include "archive/deflate_ends.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "archive/zip_readers.h"

namespace {

using vondrel::archive::DeflateEnds;
using vondrel::archive::kOpenEndRoom;

// A raw deflate stream of the bytes.
std::string deflated(const std::string& in, int level, int strategy) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// The inflated bytes, and whether the stream ended with its final block at its last byte.
std::string inflated(const std::string& in, bool* complete) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out(1 << 22, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  *complete = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0;
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

TEST(DeflateEnds, AnOpenedStreamGoesOnIntoTheNext) {
  struct Case {
    const char* kind;
    int level, strategy;
  };
  // Stored, fixed-code and dynamic-code blocks; small inputs end their last block at every bit
  // offset of its last byte, which decides whether the stored block needs a byte of its own.
  const Case cases[] = {{"stored", 0, Z_DEFAULT_STRATEGY},
                        {"fixed", 6, Z_FIXED},
                        {"dynamic", 6, Z_DEFAULT_STRATEGY},
                        {"literals only", 6, Z_HUFFMAN_ONLY}};
  auto ends = std::make_unique<DeflateEnds>();
  for (const Case& c : cases) {
    for (std::size_t size : {0, 1, 2, 3, 5, 8, 13, 100, 3000, 200000}) {
      const std::string first = vondrel::test::varied_text(size, static_cast<unsigned>(size));
      const std::string second = "and after it " + first.substr(0, 40);
      std::string stream = deflated(first, c.level, c.strategy);
      std::size_t n = stream.size();
      stream.resize(n + kOpenEndRoom);
      ASSERT_TRUE(ends->open_end(reinterpret_cast<unsigned char*>(stream.data()), n))
          << c.kind << " " << size;
      stream.resize(n);
      stream += deflated(second, 6, Z_DEFAULT_STRATEGY);
      bool complete = false;
      EXPECT_EQ(inflated(stream, &complete), first + second) << c.kind << " " << size;
      EXPECT_TRUE(complete) << c.kind << " " << size;
    }
  }
}

TEST(DeflateEnds, RefusesBytesThatAreNotOneWholeStream) {
  const std::string whole = deflated(vondrel::test::varied_text(5000), 6, Z_DEFAULT_STRATEGY);
  const std::string noise = vondrel::test::noise(64);
  const std::string cases[] = {
      whole.substr(0, whole.size() / 2),       // cut short
      whole + '\0',                            // bytes after the final block
      "\x07",                                  // a block of the reserved type
      std::string("\x00\x05\x00\x00\x00", 5),  // a stored block whose length's complement is wrong
      noise,
  };
  auto ends = std::make_unique<DeflateEnds>();
  for (const std::string& bytes : cases) {
    std::string buffer = bytes + std::string(kOpenEndRoom, '\x55');
    std::size_t n = bytes.size();
    EXPECT_FALSE(ends->open_end(reinterpret_cast<unsigned char*>(buffer.data()), n));
    EXPECT_EQ(n, bytes.size());
    EXPECT_EQ(buffer, bytes + std::string(kOpenEndRoom, '\x55'));
  }
}

}  // namespace
