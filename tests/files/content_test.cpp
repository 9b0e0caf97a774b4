// SPDX-License-Identifier: MIT
// Whole-file reads and writes, and separator counts, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "base/text/text_primitives.h"
#include "files/separator_count.h"
#include "support/temp_folder.h"
#include "support/vector_paths.h"
#include "vondrel.h"

namespace {

using vondrel::test::read_file;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

// The result is a C string, so a zero byte in the file ends what a caller can see, while bytes
// that are not valid UTF-8 come back unchanged. The embedded-zero case passes its length, 5,
// because a std::string built from the bare literal would stop at "ab" and the file would never
// hold the zero.
TEST(LoadFile, ContentUpToTheFirstZeroByte) {
  TempFolder dir;
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"hello\r\nworld", "hello\r\nworld"},
      {std::string("ab\0cd", 5), "ab"},
      {"", ""},
      {"\xE9t\xE9", "\xE9t\xE9"},
      {std::string(300000, 'q') + "end", std::string(300000, 'q') + "end"},
  };
  for (const Case& c : cases) {
    write_file(dir / "f", c.bytes);
    EXPECT_EQ(std::string(LoadFile((dir / "f").c_str())), c.text) << c.bytes.size();
  }
}

TEST(LoadFile, WhatCannotBeReadGivesTheEmptyText) {
  TempFolder dir;
  mkdir((dir / "sub").c_str(), 0755);
  mkfifo((dir / "pipe").c_str(), 0644);  // must not wait for a writer
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir / "missing", "LoadFile: No such file or directory"},
      {dir / "sub", "LoadFile: Is a directory"},
      {dir / "pipe", "LoadFile: not a regular file"},
      {"/dev/zero", "LoadFile: not a regular file"},
      {"", "LoadFile: No such file or directory"},
  };
  // The reason is read right after the call it belongs to, before another export can replace it.
  for (const Case& c : cases) {
    EXPECT_STREQ(LoadFile(c.path.c_str()), "") << c.path;
    EXPECT_STREQ(GetLastErrorText(), c.reason) << c.path;
  }
  EXPECT_STREQ(LoadFile(nullptr), "");
}

// Files under /proc report a size of 0 although reading them gives text, so a reader that trusted
// the reported size would return nothing here.
TEST(LoadFile, FilesThatReportNoSize) {
  std::string status = LoadFile("/proc/self/status");
  EXPECT_EQ(status.rfind("Name:", 0), 0u) << status;
  EXPECT_GT(CountLines("/proc/self/status", "\n"), 5);
}

// A process's open file, named through /proc (as /dev/fd/N is), is read even where its name in
// the process's table is no path any more.
TEST(LoadFile, AnOpenFileThroughProc) {
  TempFolder dir;
  write_file(dir / "opened", "still here");
  // The descriptor has to stay open until both names are read: after the unlink it is all that
  // keeps the content alive.
  int fd = open((dir / "opened").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink((dir / "opened").c_str()), 0);
  for (std::string name : {"/dev/fd/", "/proc/self/fd/"})
    EXPECT_STREQ(LoadFile((name + std::to_string(fd)).c_str()), "still here") << name;
  close(fd);
}

TEST(SaveFile, WritesExactlyTheTextsBytes) {
  TempFolder dir;
  std::string file = dir / "out.txt";
  // Starting from 1 MiB of old content shows that saving truncates: otherwise the old bytes would
  // follow the "x".
  write_file(file, std::string(1 << 20, 'o'));
  EXPECT_EQ(SaveFile(file.c_str(), "x"), 0);
  EXPECT_EQ(read_file(file), "x");
  std::string big(5 << 20, '\0');
  // The bytes run from '!' to 'z' and are never zero, so c_str() spans all 5 MiB. The period of 90
  // divides no power of two, so a block written at the wrong place would show.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('!' + i % 90);
  EXPECT_EQ(SaveFile(file.c_str(), big.c_str()), 0);
  EXPECT_EQ(read_file(file), big);
  EXPECT_EQ(SaveFile(file.c_str(), ""), 0);
  EXPECT_EQ(read_file(file), "");
  // The file is empty after the save before, so it is filled again; otherwise a null text that
  // left the file alone would pass too.
  write_file(file, "old");
  EXPECT_EQ(SaveFile(file.c_str(), nullptr), 0);
  EXPECT_TRUE(vondrel::test::exists(file));
  EXPECT_EQ(read_file(file), "");
}

// Occurrences are counted from left to right without overlap, so "aa" is found twice in "aaaa" and
// once in "aaa". Counting ends at the first zero byte, and an empty separator counts as 0.
TEST(CountLines, SeparatorsInTheFile) {
  TempFolder dir;
  struct Case {
    std::string bytes;
    const char* separator;
    int count;
  } cases[] = {
      {"x\r\ny\r\nz", "\r\n", 2},
      {"x\r\ny\r\nz", "\n", 2},
      {"x\r\ny\r\nz", "", 0},
      {"aaaa", "aa", 2},
      {"aaa", "aa", 1},
      {"abcabcab", "abc", 2},
      {"", "\n", 0},
      {"no separator", "\n", 0},
      {std::string("a\nb\0\nc\n", 7), "\n", 1},
      {std::string("\0\n\n", 3), "\n", 0},
      {"\n\n\n", "\n", 3},
      {"A\na\n", "a", 1},
  };
  for (const Case& c : cases) {
    write_file(dir / "f", c.bytes);
    EXPECT_EQ(CountLines((dir / "f").c_str(), c.separator), c.count)
        << c.bytes << " / " << c.separator;
  }
  EXPECT_EQ(CountLines((dir / "missing").c_str(), "\n"), 0);
  EXPECT_EQ(CountLines((dir / "f").c_str(), nullptr), 0);
  EXPECT_EQ(CountLines(nullptr, "\n"), 0);
}

// The streaming counter against a count of the whole text at once, with the stream cut into
// blocks of random sizes so that occurrences straddle the cuts, for the separators that take
// each of its paths (one byte, two distinct bytes, two equal bytes, longer ones).
TEST(CountLines, BlocksGiveTheCountOfTheWholeText) {
  // The fixed seed gives the same text and cuts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "ab\r\n";
  std::string text(200000, ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  for (const char* separator : {"\n", "a", "\r\n", "ab", "aa", "a\r\nb", "aba", "\n\n\n"}) {
    std::size_t whole = static_cast<std::size_t>(vondrel::text::count_occurrences(text, separator));
    for (int split = 0; split < 4; ++split) {
      // One counter lives through all blocks of a split, since it must carry a partly matched
      // separator from one feed to the next.
      vondrel::files::SeparatorCounter counter(separator);
      for (std::size_t at = 0; at < text.size();) {
        // Split 0 cuts blocks of 1 to 3 bytes, so a three-byte separator can lie across three of
        // them. The other splits take 0 to 4999 bytes, which also feeds empty blocks now and then.
        std::size_t n = std::min<std::size_t>(text.size() - at,
                                              split == 0 ? 1 + random() % 3 : random() % 5000);
        counter.feed(text.data() + at, n);
        at += n;
      }
      EXPECT_EQ(counter.count(), whole) << separator << " split " << split;
    }
  }
}

// Each path's loops against a plain count, at every length and alignment around their widths.
class SeparatorScan : public vondrel::test::OnEachVectorPath {};

TEST_P(SeparatorScan, CountsMatchAPlainCount) {
  std::mt19937 random(11);
  std::string text(4096 + 300, ' ');
  for (char& c : text) c = "\n\r\xFFx"[random() % 4];
  // The furthest read ends at 39 + 4096 = 4135, inside the 4396 bytes of text.
  for (std::size_t start = 0; start < 40; ++start) {
    for (std::size_t n :
         {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000, 4096}) {
      const char* p = text.data() + start;
      uint64_t lf = 0, crlf = 0, ff = 0;
      for (std::size_t i = 0; i < n; ++i) {
        lf += p[i] == '\n';
        ff += p[i] == '\xFF';
        // A pair counts only if both bytes lie in the range: a '\r' in the last place is not
        // counted even when '\n' follows it in the text.
        crlf += i + 1 < n && p[i] == '\r' && p[i + 1] == '\n';
      }
      EXPECT_EQ(vondrel::files::count_byte(p, n, '\n'), lf) << start << "+" << n;
      EXPECT_EQ(vondrel::files::count_byte(p, n, '\xFF'), ff) << start << "+" << n;
      EXPECT_EQ(vondrel::files::count_pair(p, n, '\r', '\n'), crlf) << start << "+" << n;
    }
  }
  // More than 255 rounds of each loop before the byte counters are folded.
  std::string lines(255 * 128 * 3 + 77, '\n');
  // Every one of the 97997 bytes matches, so a byte-wide counter folded too late would wrap past
  // 255 and the total would fall short.
  EXPECT_EQ(vondrel::files::count_byte(lines.data(), lines.size(), '\n'), lines.size());
}

VONDREL_ON_EACH_VECTOR_PATH(SeparatorScan);

TEST(CountLines, FileLargerThanOneBlock) {
  TempFolder dir;
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\r\n";
  write_file(dir / "f", text);
  EXPECT_EQ(CountLines((dir / "f").c_str(), "\r\n"), 100000);
  EXPECT_EQ(CountLines((dir / "f").c_str(), "\n"), 100000);
  // Of the numbers 0 to 99999, one in each hundred ends in 99, which makes 1000.
  EXPECT_EQ(CountLines((dir / "f").c_str(), "99\r\n"), 1000);
}

}  // namespace
