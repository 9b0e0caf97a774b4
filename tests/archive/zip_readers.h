// SPDX-License-Identifier: MIT
// What independent ZIP readers make of an archive: Info-ZIP's unzip, libarchive's bsdtar, 7-Zip
// and Python's zipfile, each reading every entry and checking its CRC.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell.h"

namespace vondrel::test {

inline std::string shell_quoted(const std::string& s) { return "'" + s + "'"; }

// The readers that refused the archive or found an entry damaged, with what they said; empty
// when all four read every entry.
inline std::string reader_failures(const std::string& archive) {
  const std::string a = shell_quoted(archive);
  // bsdtar turns UTF-8 names into the locale's encoding and skips those it cannot, so it runs in
  // a UTF-8 locale whatever the caller's is (a minimal system has none set).
  const std::vector<std::pair<std::string, std::string>> readers = {
      {"unzip", "unzip -tqq " + a + " 2>&1"},
      {"bsdtar", "LC_ALL=C.UTF-8 bsdtar -xOf " + a + " 2>&1 >/dev/null"},
      {"7z", "7zz t -bso0 -bsp0 " + a + " 2>&1"},
      {"zipfile", std::string(VONDREL_PYTHON) +
                      " -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() "
                      "is not None)' " +
                      a + " 2>&1"},
  };
  std::string failures;
  for (const auto& [name, command] : readers) {
    ShellRun run = run_shell(command);
    if (run.status != 0) failures += name + ": " + run.out + "\n";
  }
  return failures;
}

struct Entry {
  std::string name;
  bool utf8_flag = false;
  int method = 0;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};

inline void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.name << ", utf8 " << e.utf8_flag << ", method " << e.method << ", "
      << e.bytes.size() << " bytes}";
}

inline std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The entries as Python's zipfile reads them, after checking that every reader accepts the
// archive.
inline std::vector<Entry> entries(const std::string& archive) {
  EXPECT_EQ(reader_failures(archive), "") << archive;
  ShellRun listing =
      run_shell(std::string(VONDREL_PYTHON) +
                " '" VONDREL_SOURCE_DIR "/tests/archive/zip_listing.py' " + shell_quoted(archive));
  EXPECT_EQ(listing.status, 0) << "zipfile failed on " << archive;
  std::vector<Entry> list;
  std::istringstream lines(listing.out);
  for (std::string name, data; true;) {
    Entry e;
    int flag = 0;
    if (!(lines >> name >> flag >> e.method)) break;
    std::getline(lines, data);
    std::size_t start = data.find_first_not_of(' ');
    e.name = from_hex(name);
    e.utf8_flag = flag == 1;
    e.bytes = from_hex(start == std::string::npos ? "" : data.substr(start));
    list.push_back(e);
  }
  return list;
}

inline std::vector<std::string> names(const std::string& archive) {
  std::vector<std::string> list;
  for (const Entry& e : entries(archive)) list.push_back(e.name);
  return list;
}

// Text with varied lines, which deflate shrinks to about a third.
inline std::string varied_text(std::size_t size, unsigned seed = 1) {
  std::string text;
  text.reserve(size + 100);
  unsigned x = seed;
  while (text.size() < size) {
    x = x * 1103515245 + 12345;
    text += "line " + std::to_string(text.size()) + " of " + std::to_string((x >> 8) % 99991) +
            (x & 0x100 ? " apples and pears\n" : " some words that vary a little\n");
  }
  text.resize(size);
  return text;
}

// Bytes deflate cannot shrink.
inline std::string noise(std::size_t size, uint64_t seed = 7) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    c = static_cast<char>(seed);
  }
  return bytes;
}

}  // namespace vondrel::test
