// SPDX-License-Identifier: MIT
// File and folder queries on real files in a folder of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/time.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/small_tmpfs.h"
#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::TempFolder;
using vondrel::test::write_file;

// Sets or removes an environment variable for one test.
class ScopedEnv {
 public:
  // Sets the variable to the given value, or removes it when the value is null. The old value is
  // copied into a string first, because the pointer getenv returns may no longer hold the old text
  // once setenv or unsetenv has run.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  // Borrowed, not copied: the name must outlive the object, since the destructor uses it again.
  // The callers pass string literals.
  const char* name_;
  std::string old_;
  // Tells a variable that was unset from one set to the empty text; old_ is empty in both cases,
  // but the first must be removed again and the second set again.
  bool had_ = false;
};

class FileQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "empty.txt", "");
    write_file(dir / "one.txt", "x");
    write_file(dir / "data.bin", std::string(1000, 'd'));
    mkdir((dir / "sub").c_str(), 0755);
    // Brackets in a name are ordinary characters to the queries: this file is found under its own
    // name, while "[o]ne.txt" does not find one.txt.
    write_file(dir / "[x].dat", "bracket");
    EXPECT_EQ(symlink((dir / "data.bin").c_str(), (dir / "link.bin").c_str()), 0);
    // The target is never made, so a query that follows this link finds nothing.
    EXPECT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);
  }
  TempFolder dir;
};

// One table checks both queries. The size is -1 when nothing is found and -2 for a folder.
// FileExists gives 1 only for a file with at least one byte, so empty.txt has size 0 and yet
// counts as not existing. Wildcards in the last part are matched: "d*.bin" finds data.bin with its
// 1000 bytes, and "su*" finds the folder and gives -2.
TEST_F(FileQueries, SizeAndExistence) {
  struct Case {
    std::string path;
    double size;
    int exists;
  } cases[] = {
      {dir / "missing", -1, 0},
      {"", -1, 0},
      {dir / "empty.txt", 0, 0},
      {dir / "one.txt", 1, 1},
      {dir / "data.bin", 1000, 1},
      {dir / "link.bin", 1000, 1},
      {dir / "dangling", -1, 0},
      {dir / "sub", -2, 0},
      {dir / "sub/", -2, 0},
      {dir / "sub//", -2, 0},
      {dir / "one.txt/", 1, 1},
      {dir.path(), -2, 0},
      {"/", -2, 0},
      {"C:", -1, 0},
      {dir / "d*.bin", 1000, 1},
      {dir / "o?e.txt", 1, 1},
      {dir / "*.none", -1, 0},
      {dir / "[x].dat", 7, 1},
      {dir / "[o]ne.txt", -1, 0},
      {dir / "su*", -2, 0},
      {dir / "sub/../one.txt", 1, 1},
      {"/" + std::string(PATH_MAX + 10, 'a'), -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFileSize(c.path.c_str()), c.size) << c.path;
    EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
  }
  // Null is tested apart from the table, whose std::string paths cannot be built from a null
  // pointer.
  EXPECT_EQ(GetFileSize(nullptr), -1.0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

TEST_F(FileQueries, WildcardInAnEarlierPartIsLiteral) {
  mkdir((dir / "a*").c_str(), 0755);
  write_file(dir / "a*/f.txt", "abc");
  mkdir((dir / "ab").c_str(), 0755);
  EXPECT_EQ(GetFileSize((dir / "a*/f.txt").c_str()), 3.0);
  // Were "?" matched in a folder part, "a?" would fit the folder named "a*" and give 3; taken
  // literally, it names no folder.
  EXPECT_EQ(GetFileSize((dir / "a?/f.txt").c_str()), -1.0);
}

TEST_F(FileQueries, SizeBeyondFourGigabytes) {
  // Sparse: the size is recorded, no blocks are written.
  std::string big = dir / "big.bin";
  int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The size is above 2^32 (4,294,967,296), so a result cut to 32 bits would show as 705,032,827.
  // A double holds the full number exactly.
  ASSERT_EQ(ftruncate(fd, 5'000'000'123LL), 0);
  close(fd);
  EXPECT_EQ(GetFileSize(big.c_str()), 5'000'000'123.0);
  EXPECT_EQ(FileExists(big.c_str()), 1);
}

// The expected bits combine: 0x10 for a folder and 0x02 for a name with a leading dot give 0x12
// for .cache, and 0x400 for a link gives 0x410 when it leads to a folder. 0x80 stands alone, for a
// file with none of the others. A dangling link still gives 0x400, as the link itself exists, and
// "sub/.." is not taken for a dot name.
TEST_F(FileQueries, Attributes) {
  chmod((dir / "one.txt").c_str(), 0444);
  write_file(dir / ".hidden", "h");
  mkdir((dir / ".cache").c_str(), 0755);
  EXPECT_EQ(symlink((dir / "sub").c_str(), (dir / "sublink").c_str()), 0);
  struct Case {
    std::string path;
    int bits;
  } cases[] = {
      {dir / "data.bin", 0x80}, {dir / "sub", 0x10},
      {dir / "sub/", 0x10},     {dir / ".hidden", 0x02},
      {dir / ".cache", 0x12},   {dir / "link.bin", 0x400},
      {dir / "sublink", 0x410}, {dir / "dangling", 0x400},
      {dir / "missing", -1},    {"", -1},
      {dir / "sub/..", 0x10},
  };
  // Permission bits bind only a user without privileges.
  write_file(dir / "shared.txt", "s");
  chmod((dir / "shared.txt").c_str(), 0666);
  EXPECT_TRUE(vondrel::test::as_unprivileged_user([&] {
    return GetFileAttribute((dir / "one.txt").c_str()) == 0x01 &&
           GetFileAttribute((dir / "shared.txt").c_str()) == 0x80;
  }));
  for (const Case& c : cases) EXPECT_EQ(GetFileAttribute(c.path.c_str()), c.bits) << c.path;
  EXPECT_EQ(GetFileAttribute(nullptr), -1);
}

std::string local_date(std::time_t t) {
  char text[32];
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(text, sizeof text, "%Y:%m:%d", &local);
  return text;
}

// The selector picks the date: 1 creation, 2 last access, 3 last write. Access and write times get
// different years, so mixing them up changes the result.
TEST_F(FileQueries, TimeStamps) {
  std::tm written{};
  written.tm_year = 2012 - 1900, written.tm_mon = 2, written.tm_mday = 7, written.tm_hour = 12;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  written.tm_isdst = -1;
  std::tm accessed = written;
  accessed.tm_year = 2015 - 1900;
  // utimensat takes the access time first and the write time second.
  timespec times[2] = {{std::mktime(&accessed), 0}, {std::mktime(&written), 0}};
  std::string file = dir / "one.txt";
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  EXPECT_STREQ(GetFilesDate(file.c_str(), 3), "2012:03:07");
  EXPECT_STREQ(GetFilesDate(file.c_str(), 2), "2015:03:07");
  EXPECT_STREQ(GetFilesDate((dir / "o*.txt").c_str(), 3), "2012:03:07");
  // Creation: the file was made moments ago.
  EXPECT_EQ(std::string(GetFilesDate(file.c_str(), 1)), local_date(std::time(nullptr)));
  EXPECT_EQ(std::string(GetFilesDate((dir / "sub").c_str(), 1)), local_date(std::time(nullptr)));
  // A selector outside 1 to 3 gives the same date as a missing file or a null path.
  for (int which : {0, 4, -1})
    EXPECT_STREQ(GetFilesDate(file.c_str(), which), "1970:01:01") << which;
  EXPECT_STREQ(GetFilesDate((dir / "missing").c_str(), 3), "1970:01:01");
  EXPECT_STREQ(GetFilesDate(nullptr, 3), "1970:01:01");
}

TEST_F(FileQueries, TimeStampBeyondTheDateRange) {
  std::tm late{};
  late.tm_year = 2040 - 1900, late.tm_mon = 0, late.tm_mday = 1, late.tm_hour = 12,
  late.tm_isdst = -1;
  // UTIME_OMIT leaves the access time as it is; only the write time moves to 2040, which gives all
  // zeros rather than the 1970 date of a failed query.
  timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&late), 0}};
  std::string file = dir / "one.txt";
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_STREQ(GetFilesDate(file.c_str(), 3), "0000:00:00");
}

// The working folder belongs to the whole process, so each test puts it back. TearDown runs before
// the members are destroyed, so the process has left the temporary folder by the time its object
// goes.
class WorkingFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(getcwd(saved, sizeof saved)); }
  void TearDown() override { ASSERT_EQ(chdir(saved), 0); }
  char saved[PATH_MAX];
  TempFolder dir;
};

TEST_F(WorkingFolder, CurrentFolderEndsInOneSlash) {
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  char real[PATH_MAX];
  // The system reports the working folder with links resolved, so the expected path is resolved
  // too.
  ASSERT_TRUE(realpath(dir.path().c_str(), real));
  EXPECT_EQ(std::string(GetCurDir()), std::string(real) + "/");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_STREQ(GetCurDir(), "/");
}

TEST_F(WorkingFolder, CurrentFolderDeeperThanTheOldPathLimit) {
  std::string deep = dir.path();
  ASSERT_EQ(chdir(deep.c_str()), 0);
  std::string part(200, 'n');
  // Each round adds a slash and 200 characters, 1005 in all. Folders are made and entered by
  // relative name, one level at a time.
  for (int i = 0; i < 5; ++i) {  // about 1000 bytes
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
    deep += "/" + part;
  }
  std::string got = GetCurDir();
  EXPECT_EQ(got.size(), deep.size() + 1);
  EXPECT_EQ(got.back(), '/');
}

TEST_F(WorkingFolder, RemovedCurrentFolderGivesTheEmptyText) {
  std::string gone = dir / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // Linux lets an empty folder be removed while a process is in it; asking for the working
  // folder's path then fails.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  EXPECT_STREQ(GetCurDir(), "");
}

TEST(SpecialFolders, TemporaryFolder) {
  TempFolder dir;
  std::string link = dir / "tmp-link";
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir / "real").c_str(), link.c_str()), 0);
  char real[PATH_MAX];
  ASSERT_TRUE(realpath((dir / "real").c_str(), real));
  {
    // The folder is named through a link, and the result must be the resolved path with a slash at
    // its end.
    ScopedEnv env("TMPDIR", link.c_str());
    EXPECT_EQ(std::string(GetTempDir()), std::string(real) + "/");
  }
  char tmp[PATH_MAX];
  ASSERT_TRUE(realpath("/tmp", tmp));
  const std::string fallback = std::string(tmp) + "/";
  const std::string file = dir / "file";
  write_file(file, "x");
  // Unset, empty, missing and not a folder: each must fall back to /tmp. The cast gives the list's
  // elements one common type.
  for (const char* value :
       {static_cast<const char*>(nullptr), "", "/no/such/folder", file.c_str()}) {
    ScopedEnv env("TMPDIR", value);
    EXPECT_EQ(std::string(GetTempDir()), fallback) << (value ? value : "(unset)");
  }
}

TEST(SpecialFolders, HomeFolder) {
  {
    ScopedEnv env("HOME", "/srv/home/someone");
    // The value is expected back with only a slash added; the folder need not exist.
    EXPECT_STREQ(HomeDirectory(), "/srv/home/someone/");
  }
  {
    ScopedEnv env("HOME", "/");
    EXPECT_STREQ(HomeDirectory(), "/");
  }
  const passwd* entry = getpwuid(geteuid());
  // Copied at once, because getpwuid returns static storage that a later lookup may overwrite.
  // Without an entry or a recorded folder the expected text stays empty, with no slash.
  std::string recorded = entry && entry->pw_dir[0] ? entry->pw_dir : "";
  if (!recorded.empty() && recorded.back() != '/') recorded += '/';
  for (const char* value : {static_cast<const char*>(nullptr), "relative/home", ""}) {
    ScopedEnv env("HOME", value);
    EXPECT_EQ(std::string(HomeDirectory()), recorded);
  }
}

TEST(FreeSpace, WholeMebibytesOfTheFileSystem) {
  TempFolder dir;
  struct statvfs vfs {};
  ASSERT_EQ(statvfs(dir.path().c_str(), &vfs), 0);
  // The integer division drops the part below one mebibyte: 1000 free blocks of 4096 bytes are
  // 4,096,000 bytes, which gives 3.
  double expected =
      static_cast<double>(static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize / 1048576);
  // Other programs write to the disk meanwhile: allow a little drift.
  EXPECT_NEAR(FreeSize(dir.path().c_str()), expected, 64.0);
  EXPECT_NEAR(FreeSize((dir / "").c_str()), expected, 64.0);
  EXPECT_EQ(FreeSize(dir.path().c_str()), std::floor(FreeSize(dir.path().c_str())));
}

TEST(FreeSpace, MissingPathGivesZeroWithAReason) {
  // Without a display the notice box is skipped, so the failure path runs unattended.
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(FreeSize("/no/such/place"), 0.0);
  EXPECT_STREQ(GetLastErrorText(), "FreeSize: No such file or directory");
}

// A full file system answers 0, which is no failure.
TEST(FreeSpace, AFullFileSystemIsZeroWithoutAReason) {
  vondrel::test::SmallTmpfs fs(64 * 1024);
  if (!fs.available()) GTEST_SKIP() << fs.reason();
  vondrel::test::write_file(fs / "fill", std::string(64 * 1024, 'f'));
  EXPECT_EQ(FreeSize(fs.path().c_str()), 0.0);
  // The number 0 is also what a missing path gives, so only the empty error text shows that the
  // call worked.
  EXPECT_STREQ(GetLastErrorText(), "");
}

}  // namespace
