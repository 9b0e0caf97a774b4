// SPDX-License-Identifier: MIT
#include "crypto/digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/progress_recorder.h"
#include "vondrel.h"

namespace {

namespace fs = std::filesystem;

// Every byte value but zero, which no text can hold.
std::string all_nonzero_bytes() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(Digest, Md5StandardSuite) {
  struct Case {
    std::string text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {all_nonzero_bytes(), "2a43f79ceb44831d96f6e456839744e4"},
  };
  for (const Case& c : cases) EXPECT_STREQ(MD5(c.text.c_str()), c.hex) << c.text;
  EXPECT_STREQ(MD5(nullptr), "d41d8cd98f00b204e9800998ecf8427e");
  const auto hex = vondrel::crypto::md5_hex("abc");
  EXPECT_EQ(std::string(hex.data(), hex.size()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digest, Sha1StandardVectors) {
  struct Case {
    std::string text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {all_nonzero_bytes(), "8760d3807fb0c8ce8fd426f4cf72632edf8789f6"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(SHA1Print(c.text.c_str()), c.hex) << c.text.substr(0, 60);
}

TEST(Digest, TextsMeasuredInPieces) {
  // The exports find the text's end piece by piece; around the piece size and its multiples
  // they must digest exactly the text's bytes.
  for (std::size_t n : {65535, 65536, 65537, 131072, 200001}) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(1 + i % 251);
    const auto expected = vondrel::crypto::md5_hex(text);
    EXPECT_EQ(std::string(MD5(text.c_str())), std::string(expected.data(), expected.size())) << n;
    vondrel::Output sha1;
    vondrel::crypto::append_sha1_hex(text, sha1);
    EXPECT_EQ(std::string(SHA1Print(text.c_str())), sha1.view()) << n;
  }
}

TEST(Digest, Crc32String) {
  struct Case {
    std::string text;
    const char* crc;
  };
  const Case cases[] = {
      {"abc", "891568578"},
      {"123456789", "-873187034"},
      {all_nonzero_bytes(), "-803856505"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(CRC32String(c.text.c_str()), c.crc) << c.text;
  EXPECT_STREQ(CRC32String(nullptr), "");
}

class FileCrc : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("vondrel-crc-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path dir_;
};

TEST_F(FileCrc, MatchesTheStringChecksum) {
  EXPECT_STREQ(CRC32FileName(write("nine", "123456789").c_str()), "-873187034");
  EXPECT_STREQ(CRC32FileName(write("empty", "").c_str()), "0");
  // Around the size of the block the file is read in, across several blocks, and large enough
  // to be read in two parts, and in four parts of unequal numbers of blocks.
  for (std::size_t size : {524287, 524288, 524289, 1048576, 1600000, 40000001, 70000003}) {
    std::string content(size, 'x');
    for (std::size_t i = 0; i < size; i += 4093) content[i] = static_cast<char>('a' + i % 26);
    const std::string path = write("sized", content);
    EXPECT_EQ(std::string(CRC32FileName(path.c_str())), std::string(CRC32String(content.c_str())))
        << size;
  }
}

// A file checksummed in parts on several threads reports all their bytes through the calling
// thread, and a cancel gives the failure result with its reason.
TEST_F(FileCrc, ReportsThePartsThroughTheCallingThreadAndCancels) {
  const std::string content(70000003, 'y');
  const std::string path = write("parts", content);
  const int64_t size = static_cast<int64_t>(content.size());
  {
    vondrel::test::ProgressRecorder recorder;
    EXPECT_EQ(std::string(CRC32FileName(path.c_str())), std::string(CRC32String(content.c_str())));
    recorder.expect_well_formed(size);
  }
  vondrel::test::ProgressRecorder recorder(1, true);
  EXPECT_STREQ(CRC32FileName(path.c_str()), "0");
  EXPECT_STREQ(GetLastErrorText(), "CRC32FileName: cancelled by the progress function");
  recorder.expect_well_formed(size, false);
}

// A FIFO (with no writer, or with one that never ends) and an endless device are no files to
// checksum: each gives the failure result at once instead of waiting or reading forever.
TEST_F(FileCrc, SpecialFilesFailAtOnce) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // a writer that sends nothing
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_STREQ(CRC32FileName(path.c_str()), "0") << path;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << path;
    EXPECT_STREQ(GetLastErrorText(), "CRC32FileName: not a regular file") << path;
  }
  ::close(writer);
  CRC32FileName(write("fine", "x").c_str());
  EXPECT_STREQ(GetLastErrorText(), "");
}

TEST_F(FileCrc, RelativeNamesStartAtTheCurrentFolder) {
  write("relative", "abc");
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  EXPECT_STREQ(CRC32FileName("relative"), "891568578");
  fs::current_path(old);
}

TEST_F(FileCrc, UnreadableFilesGiveZero) {
  EXPECT_STREQ(CRC32FileName((dir_ / "missing").c_str()), "0");
  EXPECT_STREQ(GetLastErrorText(), "CRC32FileName: No such file or directory");
  EXPECT_STREQ(CRC32FileName(dir_.c_str()), "0");
  EXPECT_STREQ(GetLastErrorText(), "CRC32FileName: Is a directory");
  EXPECT_STREQ(CRC32FileName(""), "0");
  EXPECT_STREQ(CRC32FileName(nullptr), "0");
  const std::string locked = write("locked", "abc");
  ::chmod(locked.c_str(), 0);
  if (::access(locked.c_str(), R_OK) != 0) {  // not when the tests run with root's rights
    EXPECT_STREQ(CRC32FileName(locked.c_str()), "0");
  }
}

// A sparse file past 4 GiB: reading it is cheap in storage, and its data after the 4 GiB mark
// shows that the offsets and the length are not cut to 32 bits.
TEST_F(FileCrc, FilesPastFourGiB) {
  const uint64_t hole = (uint64_t{4} << 30) + 12345;
  const std::string tail = "data behind the hole";
  const std::string path = (dir_ / "sparse").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(hole)), 0);
  ASSERT_EQ(fseeko(f, static_cast<off_t>(hole), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
  std::fclose(f);

  // zlib's checksum of the zeros, doubled up from one block, joined with that of the tail.
  const std::string zeros(1 << 20, '\0');
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
  z_off64_t length = zeros.size();
  for (; length * 2 <= static_cast<z_off64_t>(hole); length *= 2)
    crc = crc32_combine64(crc, crc, length);
  const std::string rest(hole - length, '\0');
  crc = crc32_combine64(crc, crc32(0, reinterpret_cast<const Bytef*>(rest.data()), rest.size()),
                        rest.size());
  crc = crc32_combine64(crc, crc32(0, reinterpret_cast<const Bytef*>(tail.data()), tail.size()),
                        tail.size());
  EXPECT_EQ(vondrel::crypto::file_crc32(path).crc, static_cast<uint32_t>(crc));
}

}  // namespace
