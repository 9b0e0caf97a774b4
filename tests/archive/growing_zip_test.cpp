// SPDX-License-Identifier: MIT
// The in-place ZIP writer below the exports: Zip64 records, and archives written elsewhere
// (Info-ZIP's zip, libzip) opened and grown.
#include "archive/growing_zip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "archive/zip_readers.h"
#include "support/temp_folder.h"

namespace {

using vondrel::archive::AddOptions;
using vondrel::archive::GrowingZip;
using vondrel::test::entries;
using vondrel::test::Entry;
using vondrel::test::noise;
using vondrel::test::read_file;
using vondrel::test::run_shell;
using vondrel::test::shell_quoted;
using vondrel::test::TempFolder;
using vondrel::test::varied_text;
using vondrel::test::write_file;

class Growing : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "small", "small file");
    write_file(dir / "text", varied_text(40000));
    write_file(dir / "big", varied_text((1 << 20) * 2 + 99, 5));
    write_file(dir / "random", noise(1500000));
  }
  // The four sources under their names, as every reader should see them.
  std::vector<Entry> add_all(GrowingZip& zip, const AddOptions& options) {
    std::vector<Entry> added;
    for (const auto& [source, method] : std::vector<std::pair<std::string, int>>{
             {"small", 0}, {"text", 8}, {"big", 8}, {"random", 0}}) {
      std::string name = "new/" + source;
      EXPECT_EQ(zip.add(dir / source, name, options), std::nullopt) << source;
      added.push_back({name, false, method, read_file(dir / source)});
    }
    return added;
  }
  TempFolder dir;
};

TEST_F(Growing, Zip64RecordsForEveryEntryAreReadEverywhere) {
  std::string path = dir / "zip64.zip";
  GrowingZip zip(path);
  AddOptions zip64;
  zip64.force_zip64 = true;
  std::vector<Entry> expected = add_all(zip, zip64);
  ASSERT_EQ(zip.close(), std::nullopt);
  EXPECT_EQ(entries(path), expected);
  // zipinfo shows the 64-bit fields it read.
  EXPECT_NE(run_shell("zipinfo -v " + shell_quoted(path)).out.find("PKWARE 64-bit sizes"),
            std::string::npos);

  // Opened again, the archive keeps its Zip64 end records and grows with plain entries.
  GrowingZip again(path);
  ASSERT_EQ(again.open_existing(), std::nullopt);
  EXPECT_EQ(again.entries(), 4u);
  write_file(dir / "later", "later");
  ASSERT_EQ(again.add(dir / "later", "later", AddOptions{}), std::nullopt);
  EXPECT_EQ(again.add(dir / "later", "new/text", AddOptions{}),
            "an entry named new/text is already in the archive");
  expected.push_back({"later", false, 0, "later"});
  EXPECT_EQ(entries(path), expected);
}

TEST_F(Growing, ArchivesOfOtherWritersGrowInPlace) {
  // Info-ZIP, deflated and stored, with an archive comment that must survive.
  std::string info_zip = dir / "info.zip";
  ASSERT_EQ(run_shell("cd " + shell_quoted(dir.path()) +
                      " && zip -q info.zip text && zip -q -0 info.zip small" +
                      " && echo 'the comment' | zip -q -z info.zip")
                .status,
            0);
  // libzip, which earlier versions of this library wrote with.
  std::string lib_zip = dir / "libzip.zip";
  {
    int error = 0;
    zip_t* z = zip_open(lib_zip.c_str(), ZIP_CREATE, &error);
    ASSERT_NE(z, nullptr);
    zip_source_t* s = zip_source_file(z, (dir / "text").c_str(), 0, -1);
    ASSERT_GE(zip_file_add(z, "text", s, 0), 0);
    s = zip_source_file(z, (dir / "small").c_str(), 0, -1);
    ASSERT_GE(zip_file_add(z, "small", s, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  // Info-ZIP streaming from a pipe: entries with data descriptors and Zip64 local fields.
  std::string streamed = dir / "streamed.zip";
  ASSERT_EQ(
      run_shell("cat " + shell_quoted(dir / "text") + " | zip -q " + shell_quoted(streamed) + " -")
          .status,
      0);

  for (const std::string& path : {info_zip, lib_zip, streamed}) {
    std::vector<Entry> expected = entries(path);
    ASSERT_FALSE(expected.empty()) << path;
    GrowingZip zip(path);
    ASSERT_EQ(zip.open_existing(), std::nullopt) << path;
    EXPECT_EQ(zip.entries(), expected.size());
    for (Entry& e : add_all(zip, AddOptions{})) expected.push_back(e);
    ASSERT_EQ(zip.close(), std::nullopt);
    EXPECT_EQ(entries(path), expected) << path;
  }
  EXPECT_NE(run_shell("unzip -z " + shell_quoted(info_zip)).out.find("the comment"),
            std::string::npos);
}

TEST_F(Growing, WhatIsNoArchiveIsNotOpened) {
  struct Case {
    std::string bytes;
    std::string reason;
  };
  const Case cases[] = {
      {"", " is not a ZIP archive"},
      {std::string(5000, 'x'), " is not a ZIP archive"},
      // An end record that points at a directory past itself.
      {std::string("PK\x05\x06\0\0\0\0\1\0\1\0\x2e\0\0\0\0\0\0\0\0\0", 22),
       " is not a ZIP archive this library can grow"},
  };
  for (const Case& c : cases) {
    std::string path = dir / "bad.zip";
    write_file(path, c.bytes);
    GrowingZip zip(path);
    EXPECT_EQ(zip.open_existing(), path + c.reason);
    EXPECT_EQ(read_file(path), c.bytes);
  }
}

}  // namespace
