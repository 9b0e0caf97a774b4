// Packed files, read back with two readers of their own: unzip and Python's zipfile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "base/lifecycle.h"
#include "support/shell.h"
#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::exists;
using vondrel::test::read_file;
using vondrel::test::run_shell;
using vondrel::test::ShellRun;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

struct Entry {
  std::string name;
  bool utf8_flag = false;
  int method = 0;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.name << ", utf8 " << e.utf8_flag << ", method " << e.method << ", "
      << e.bytes.size() << " bytes}";
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The entries as Python reads them; fails the test when either reader finds the archive damaged.
std::vector<Entry> entries(const std::string& archive) {
  EXPECT_EQ(run_shell("unzip -tq '" + archive + "' 2>&1").status, 0)
      << "unzip -t failed on " << archive;
  ShellRun listing =
      run_shell(std::string(VONDREL_PYTHON) +
                " '" VONDREL_SOURCE_DIR "/tests/archive/zip_listing.py' '" + archive + "'");
  EXPECT_EQ(listing.status, 0) << "zipfile failed on " << archive;
  std::vector<Entry> list;
  std::istringstream lines(listing.out);
  for (std::string name, data; true;) {
    Entry e;
    int flag = 0;
    if (!(lines >> name >> flag >> e.method)) break;
    std::getline(lines, data);
    e.name = from_hex(name);
    e.utf8_flag = flag == 1;
    e.bytes = from_hex(data.substr(data.find_first_not_of(' ') == std::string::npos
                                       ? data.size()
                                       : data.find_first_not_of(' ')));
    list.push_back(e);
  }
  return list;
}

std::vector<std::string> names(const std::string& archive) {
  std::vector<std::string> list;
  for (const Entry& e : entries(archive)) list.push_back(e.name);
  return list;
}

class PackedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "a.txt", "alpha");
    write_file(dir / "b.txt", std::string(10000, 'b'));
    zip = dir / "out.zip";
  }
  void TearDown() override { ClosePackedFile(-1); }
  TempFolder dir;
  std::string zip;
};

TEST_F(PackedFiles, EachAdditionIsOnDiskAtOnce) {
  EXPECT_EQ(MakePackedFile(zip.c_str(), 0), 0);
  EXPECT_FALSE(exists(zip));
  EXPECT_EQ(AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0), 0);
  EXPECT_EQ(names(zip), std::vector<std::string>{"a.txt"});
  // The source was read during the call: changing it now changes nothing.
  write_file(dir / "a.txt", "changed");
  EXPECT_EQ(AddPackedFile((dir / "b.txt").c_str(), "docs\\b.txt", 0), 0);
  EXPECT_EQ(ClosePackedFile(0), 0);
  // Deflate where it pays; five bytes are stored as they are.
  std::vector<Entry> expected = {{"a.txt", false, 0, "alpha"},
                                 {"docs\\b.txt", false, 8, std::string(10000, 'b')}};
  EXPECT_EQ(entries(zip), expected);
  // The number is free again.
  EXPECT_EQ(AddPackedFile((dir / "a.txt").c_str(), "again.txt", 0), 0);
  EXPECT_EQ(entries(zip), expected);
}

TEST_F(PackedFiles, AnArchiveWithoutAdditionsLeavesNoFile) {
  write_file(zip, "an older file of that name");
  MakePackedFile(zip.c_str(), 3);
  EXPECT_FALSE(exists(zip));
  ClosePackedFile(3);
  EXPECT_FALSE(exists(zip));
  // Numbers below -1 name nothing and remove nothing.
  write_file(zip, "kept");
  MakePackedFile(zip.c_str(), -2);
  EXPECT_EQ(read_file(zip), "kept");
}

TEST_F(PackedFiles, RefusedAdditionsLeaveTheArchiveAsItWas) {
  MakePackedFile(zip.c_str(), 1);
  AddPackedFile((dir / "a.txt").c_str(), "a.txt", 1);
  std::string before = read_file(zip);
  mkdir((dir / "sub").c_str(), 0755);
  mkfifo((dir / "pipe").c_str(), 0644);
  AddPackedFile((dir / "b.txt").c_str(), "a.txt", 1);  // name already used
  AddPackedFile((dir / "missing").c_str(), "m.txt", 1);
  AddPackedFile((dir / "sub").c_str(), "sub", 1);      // a folder is not a file
  AddPackedFile((dir / "pipe").c_str(), "pipe", 1);    // must not wait for a writer
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", 2);  // no archive under 2
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", -1);
  AddPackedFile(nullptr, "n.txt", 1);
  EXPECT_EQ(read_file(zip), before);
  // The archive still takes further additions.
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", 1);
  EXPECT_EQ(names(zip), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(PackedFiles, ANewArchiveUnderTheSameNumberClosesTheOld) {
  std::string second = dir / "second.zip";
  MakePackedFile(zip.c_str(), 7);
  AddPackedFile((dir / "a.txt").c_str(), "first.txt", 7);
  MakePackedFile(second.c_str(), 7);
  AddPackedFile((dir / "b.txt").c_str(), "second.txt", 7);
  ClosePackedFile(7);
  EXPECT_EQ(names(zip), std::vector<std::string>{"first.txt"});
  EXPECT_EQ(names(second), std::vector<std::string>{"second.txt"});
}

TEST_F(PackedFiles, EntryNamesAreStoredAsUtf8) {
  MakePackedFile(zip.c_str(), 2147483647);
  AddPackedFile((dir / "a.txt").c_str(), "caf\xE9 \x80.txt", 2147483647);  // Windows-1252
  AddPackedFile((dir / "a.txt").c_str(), "na\xC3\xAFve.txt", 2147483647);  // UTF-8 already
  AddPackedFile((dir / "a.txt").c_str(), "\x81\x9F", 2147483647);
  ClosePackedFile(2147483647);
  std::vector<Entry> list = entries(zip);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "caf\xC3\xA9 \xE2\x82\xAC.txt");
  EXPECT_EQ(list[1].name, "na\xC3\xAFve.txt");
  EXPECT_EQ(list[2].name, "\xC2\x81\xC5\xB8");
  for (const Entry& e : list) EXPECT_TRUE(e.utf8_flag) << e.name;
}

TEST_F(PackedFiles, MinusOneClosesEveryArchive) {
  std::string hidden = dir / "hidden.zip";
  MakePackedFile(hidden.c_str(), -1);  // reachable by no number
  MakePackedFile(zip.c_str(), 0);
  AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0);
  ClosePackedFile(-1);
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", 0);
  EXPECT_EQ(names(zip), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(exists(hidden));
}

TEST_F(PackedFiles, UnloadClosesTheArchivesAndALaterCallStartsAfresh) {
  MakePackedFile(zip.c_str(), 0);
  AddPackedFile((dir / "a.txt").c_str(), "a.txt", 0);
  vondrel::base::unload();
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", 0);
  EXPECT_EQ(names(zip), std::vector<std::string>{"a.txt"});
  std::string other = dir / "other.zip";
  MakePackedFile(other.c_str(), 0);
  AddPackedFile((dir / "b.txt").c_str(), "b.txt", 0);
  EXPECT_EQ(names(other), std::vector<std::string>{"b.txt"});
}

}  // namespace
