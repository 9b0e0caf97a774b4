// SPDX-License-Identifier: MIT
// The block compressor against zlib's own inflate, over block boundaries and thread counts.
#include "archive/block_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "archive/zip_readers.h"

namespace {

using vondrel::archive::deflate_stream;
using vondrel::archive::kDeflateBlock;
using vondrel::archive::StreamResult;

// Window bits of -15 make zlib read raw deflate, without its header and checksum. The output is
// gathered in pieces of 64 KiB. A stream cut short ends the loop with Z_BUF_ERROR, so complete
// stays false while the bytes so far are still returned.
std::string inflate_raw(const std::string& in, bool* complete) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::string out;
  char buf[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  // The stream ends with its final block and nothing follows it.
  *complete = r == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

// Runs a string through deflate_stream. The size is passed apart from the data, so that a test can
// promise more bytes than the reader will deliver.
StreamResult compress(const std::string& data, uint64_t size, int threads, std::string& out) {
  std::size_t at = 0;
  return deflate_stream(
      [&](char* to, std::size_t n, std::size_t& got) {
        // Once the data is used up, got is 0 and the result still 0: the end of the input, not an
        // error.
        got = std::min(n, data.size() - at);
        std::memcpy(to, data.data() + at, got);
        at += got;
        return 0;
      },
      size,
      [&](std::string_view piece) {
        out.append(piece);
        return 0;
      },
      threads);
}

TEST(BlockDeflate, JoinsIntoOneStreamThatInflatesToTheInput) {
  const std::size_t sizes[] = {
      0, 1, kDeflateBlock - 1, kDeflateBlock, kDeflateBlock + 1, 3 * kDeflateBlock + 12345};
  // Text, bytes that the compressor stores, and text with stored stretches inside its blocks.
  auto kinds = {+[](std::size_t n) { return vondrel::test::varied_text(n, unsigned(n)); },
                +[](std::size_t n) { return vondrel::test::noise(n); },
                +[](std::size_t n) {
                  std::string s = vondrel::test::varied_text(n);
                  // A stretch goes in only where it fits whole, so the length stays n. For n =
                  // 700000 they start at 0 and 300000; at 600000 the sum is no longer below n.
                  for (std::size_t at = 0; at + 100000 < n; at += 300000)
                    s.replace(at, 100000, vondrel::test::noise(100000, at + 1));
                  return s;
                }};
  // The unary plus turned each lambda into a plain function pointer, which gives the list the one
  // element type it needs.
  for (auto kind : kinds) {
    for (std::size_t size : sizes) {
      for (int threads : {1, 3}) {
        std::string data = kind(size);
        std::string out;
        StreamResult r = compress(data, size, threads, out);
        ASSERT_EQ(r.error, 0);
        bool complete = false;
        EXPECT_EQ(inflate_raw(out, &complete), data) << size << " on " << threads;
        EXPECT_TRUE(complete) << size;
        EXPECT_EQ(r.in_size, size);
        EXPECT_EQ(r.out_size, out.size());
        // The checksum is that of the input, not of the compressed bytes.
        EXPECT_EQ(r.crc, crc32(0, reinterpret_cast<const Bytef*>(data.data()), size)) << size;
      }
    }
  }
}

TEST(BlockDeflate, CompressesAsWellAsOneStream) {
  std::string data = vondrel::test::varied_text(8 * kDeflateBlock);
  std::string out;
  compress(data, data.size(), 4, out);
  uLongf one_size = compressBound(data.size());
  std::string one(one_size, '\0');
  // one_size goes in as the room in the buffer and comes back as the compressed length.
  compress2(reinterpret_cast<Bytef*>(one.data()), &one_size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  EXPECT_LT(static_cast<double>(out.size()), 1.01 * static_cast<double>(one_size));
}

TEST(BlockDeflate, AFileThatShrinksEndsTheStreamAndAFailureStopsIt) {
  // Fewer bytes than the size said, ending on a block boundary and inside a block.
  for (std::size_t shrunk : {2 * kDeflateBlock, 2 * kDeflateBlock + 5}) {
    std::string data = vondrel::test::varied_text(shrunk);
    std::string out;
    // Four blocks are promised, but the reader runs dry after two, or after two and five bytes.
    StreamResult r = compress(data, 4 * kDeflateBlock, 2, out);
    bool complete = false;
    EXPECT_EQ(inflate_raw(out, &complete), data);
    EXPECT_TRUE(complete);
    EXPECT_EQ(r.in_size, shrunk);
  }
  // The second write fails with eight or more blocks still unread by any count of two blocks
  // written; a count that stays at 2 shows that no write follows the failure.
  int writes = 0;
  StreamResult r = deflate_stream(
      [](char*, std::size_t n, std::size_t& got) {
        got = n;
        return 0;
      },
      10 * kDeflateBlock, [&](std::string_view) { return ++writes == 2 ? ENOSPC : 0; }, 2);
  EXPECT_EQ(r.error, ENOSPC);
  EXPECT_FALSE(r.read_failed);
  EXPECT_EQ(writes, 2);
  // Here the reader fails at its first call, and read_failed must tell this error from one of the
  // writer.
  r = deflate_stream([](char*, std::size_t, std::size_t&) { return EIO; }, 10 * kDeflateBlock,
                     [](std::string_view) { return 0; }, 2);
  EXPECT_EQ(r.error, EIO);
  EXPECT_TRUE(r.read_failed);
}

}  // namespace
