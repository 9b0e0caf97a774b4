// SPDX-License-Identifier: MIT
// Writes that replace a file (SaveFile, Movefile's copy) keep the old file exactly when they fail,
// keep its mode, owner and links, and never wait on a special file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/small_tmpfs.h"
#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::names_in;
using vondrel::test::read_file;
using vondrel::test::SmallTmpfs;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

std::string pattern(std::size_t size, char first) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 37);
  return bytes;
}

TEST(WholeOrNothing, FullDiskKeepsTheOldFileExactly) {
  SmallTmpfs fs(256 * 1024);
  if (!fs.available()) GTEST_SKIP() << fs.reason();
  const std::string old_bytes = pattern(100 * 1024, 'a');
  const std::string file = fs / "data.txt";
  write_file(file, old_bytes);
  chmod(file.c_str(), 0640);

  // SaveFile: a text larger than the space left.
  const std::string big = pattern(1 << 20, 'A');
  EXPECT_EQ(SaveFile(file.c_str(), big.c_str()), -1);
  EXPECT_STREQ(GetLastErrorText(), "SaveFile: No space left on device");
  EXPECT_EQ(read_file(file), old_bytes);
  EXPECT_EQ(names_in(fs.path()), std::vector<std::string>{"data.txt"});

  // Movefile's copy: a source from another file system, larger than the space left.
  TempFolder elsewhere;
  write_file(elsewhere / "big", big);
  EXPECT_EQ(Movefile((elsewhere / "big").c_str(), file.c_str()), 0);
  EXPECT_STREQ(GetLastErrorText(), "Movefile: No space left on device");
  EXPECT_EQ(read_file(file), old_bytes);
  EXPECT_EQ(names_in(fs.path()), std::vector<std::string>{"data.txt"});

  // What fits is written whole, and the reason is gone after a call that worked.
  EXPECT_EQ(SaveFile(file.c_str(), "small"), 0);
  EXPECT_STREQ(GetLastErrorText(), "");
  EXPECT_EQ(read_file(file), "small");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(fs.path()), std::vector<std::string>{"data.txt"});
}

TEST(WholeOrNothing, KeepsModeOwnerAndLinks) {
  TempFolder dir;
  const std::string file = dir / "kept";
  write_file(file, "old");
  chmod(file.c_str(), 0604);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(file.c_str(), 1234, 5678), 0);
  }

  // An absolute link, a relative link from another folder, and a chain of two.
  mkdir((dir / "sub").c_str(), 0755);
  EXPECT_EQ(symlink(file.c_str(), (dir / "abs_link").c_str()), 0);
  EXPECT_EQ(symlink("../kept", (dir / "sub/rel_link").c_str()), 0);
  EXPECT_EQ(symlink("abs_link", (dir / "chain").c_str()), 0);
  const std::string links[] = {dir / "abs_link", dir / "sub/rel_link", dir / "chain"};
  for (const std::string& link : links) {
    EXPECT_EQ(SaveFile(link.c_str(), link.c_str()), 0) << link;
    EXPECT_EQ(read_file(file), link);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " was replaced";
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << link;
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 5678u);
    }
  }

  // Movefile gives the copy the source's mode.
  write_file(dir / "source", "copied");
  chmod((dir / "source").c_str(), 0700);
  EXPECT_EQ(Movefile((dir / "source").c_str(), (dir / "abs_link").c_str()), 1);
  EXPECT_EQ(read_file(file), "copied");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // A link to a file not made yet makes it; a new file gets 0666 less the umask.
  EXPECT_EQ(symlink("made_later", (dir / "dangling").c_str()), 0);
  EXPECT_EQ(SaveFile((dir / "dangling").c_str(), "new"), 0);
  EXPECT_EQ(read_file(dir / "made_later"), "new");
  mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(stat((dir / "made_later").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// The old file's extended attributes go to its replacement, its ACL included, as an editor that
// saves through a new file keeps them; Movefile's copy has the source's mode and so no old ACL.
TEST(WholeOrNothing, KeepsExtendedAttributesAndTheAcl) {
  TempFolder dir;
  const std::string file = dir / "labelled";
  write_file(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  if (setxattr(file.c_str(), "user.origin", "scanner", 7, 0) != 0)
    GTEST_SKIP() << "no user attributes on this file system";
  // user::rw- user:65534:r-- group::r-- mask::r-- other::---, as the kernel stores an ACL.
  auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
    std::string e(8, '\0');
    std::memcpy(e.data(), &tag, 2);
    std::memcpy(e.data() + 2, &perm, 2);
    std::memcpy(e.data() + 4, &id, 4);
    return e;
  };
  const uint32_t version = 2, none = 0xFFFFFFFF;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  acl += entry(0x01, 6, none) + entry(0x02, 4, 65534) + entry(0x04, 4, none) +
         entry(0x10, 4, none) + entry(0x20, 0, none);
  const bool has_acl =
      setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  auto attribute = [](const std::string& path, const char* name) {
    char value[256];
    ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
  };

  EXPECT_EQ(SaveFile(file.c_str(), "new"), 0) << GetLastErrorText();
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(attribute(file, "user.origin"), "scanner");
  if (has_acl) {
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl);
  }
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  write_file(dir / "source", "copied");
  ASSERT_EQ(chmod((dir / "source").c_str(), 0600), 0);
  EXPECT_EQ(Movefile((dir / "source").c_str(), file.c_str()), 1) << GetLastErrorText();
  EXPECT_EQ(attribute(file, "user.origin"), "scanner");
  EXPECT_EQ(attribute(file, "system.posix_acl_access"), "(none)");
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A file the caller may write in a folder the caller may not write cannot be replaced; it is
// still written (in place), as it always was.
TEST(WholeOrNothing, AWritableFileInAFolderThatIsNotIsWrittenInPlace) {
  TempFolder dir;
  const std::string file = dir / "shared";
  write_file(file, "old");
  chmod(file.c_str(), 0666);
  chmod(dir.path().c_str(), 0555);
  EXPECT_TRUE(vondrel::test::as_unprivileged_user(
      [&] { return SaveFile(file.c_str(), "new") == 0 && SaveFile("", "x") == -1; }));
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"shared"});
}

// A file its owner made read-only is refused, as a shell's redirection or cp refuses it, though
// its folder would let it be replaced; root's writes pass, as root's writes do.
TEST(WholeOrNothing, AFileTheCallerMayNotWriteIsRefused) {
  TempFolder dir;
  const std::string file = dir / "kept";
  const std::string source = dir / "source";
  write_file(file, "old");
  write_file(source, "new");
  chmod(file.c_str(), 0444);
  chmod(source.c_str(), 0444);
  chmod(dir.path().c_str(), 0777);
  // Owned by the user that tries to write it, so only the permission bits stand in the way.
  ASSERT_EQ(chown(file.c_str(), geteuid() == 0 ? 65534 : geteuid(), -1), 0);
  EXPECT_TRUE(vondrel::test::as_unprivileged_user([&] {
    return SaveFile(file.c_str(), "new") == -1 &&
           std::string(GetLastErrorText()) == "SaveFile: Permission denied" &&
           Movefile(source.c_str(), file.c_str()) == 0 && vondrel_last_error_code() == EACCES;
  }));
  EXPECT_EQ(read_file(file), "old");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"kept", "source"}));
  if (geteuid() == 0) {
    EXPECT_EQ(SaveFile(file.c_str(), "root's"), 0);
    EXPECT_EQ(read_file(file), "root's");
  }
}

// A link of /proc stands for an open file, which is written itself (a pipe; a regular file from
// its start), as a shell's redirection writes /dev/stdout: never a file of the name the link's
// text shows, which would leave the holder of the open file writing into the old one.
TEST(WholeOrNothing, AnOpenFileThroughProcIsWrittenItself) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string pipe_end = "/proc/self/fd/" + std::to_string(ends[1]);
  EXPECT_EQ(SaveFile(pipe_end.c_str(), "piped"), 0) << GetLastErrorText();
  char got[16] = {};
  EXPECT_EQ(read(ends[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "piped");
  close(ends[0]);
  close(ends[1]);

  TempFolder dir;
  const std::string log = dir / "log";
  write_file(log, "the old content");
  int fd = open(log.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  struct stat before {
  }, after{};
  ASSERT_EQ(fstat(fd, &before), 0);
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  EXPECT_EQ(SaveFile(through.c_str(), "new"), 0) << GetLastErrorText();
  close(fd);
  EXPECT_EQ(read_file(log), "new");
  ASSERT_EQ(stat(log.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"log"});
}

TEST(WholeOrNothing, SpecialFilesAreWrittenInPlaceOrFailAtOnce) {
  TempFolder dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

  // No reader: fails at once, and the FIFO stays.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(SaveFile(fifo.c_str(), "x"), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_STREQ(GetLastErrorText(), "SaveFile: No such device or address");
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A reader gets the text through the FIFO itself.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(SaveFile(fifo.c_str(), "through"), 0);
  char got[16] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "through");
  close(reader);

  EXPECT_EQ(SaveFile("/dev/null", "gone"), 0);
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  struct Case {
    std::string path;
    const char* reason;
  } refused[] = {
      {dir.path(), "SaveFile: Is a directory"},
      {dir.path() + "/.", "SaveFile: Is a directory"},
      {dir / "fifo/.", "SaveFile: Not a directory"},
      {dir / "no/such/out.txt", "SaveFile: No such file or directory"},
      {"", "SaveFile: No such file or directory"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(SaveFile(c.path.c_str(), "x"), -1) << c.path;
    EXPECT_STREQ(GetLastErrorText(), c.reason) << c.path;
  }
  EXPECT_FALSE(vondrel::test::exists(dir / "no"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"fifo"});
}

}  // namespace
