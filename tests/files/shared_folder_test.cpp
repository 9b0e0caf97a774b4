// SPDX-License-Identifier: MIT
// Paths through folders other users share: a sticky folder open to everyone (as /tmp is), links
// planted there by another user (also while the export runs), another user's file, and a full
// disk under a write in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/small_tmpfs.h"
#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::as_unprivileged_user;
using vondrel::test::exists;
using vondrel::test::names_in;
using vondrel::test::read_file;
using vondrel::test::SmallTmpfs;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

constexpr uid_t kNobody = 65534;

bool is_link(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A folder of root's that only root may enter, with a secret in it, and beside it a sticky
// folder that everyone may write: the layout of /tmp beside /root.
class StickyFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root and another user";
    victim = dir / "victim";
    shared = dir / "shared";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    write_file(victim + "/secret.conf", "root's secret");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    write_file(dir / "source", "planted content");
  }
  // Links made by another user, in a child that became that user.
  void plant(const std::vector<std::pair<std::string, std::string>>& links) {
    ASSERT_TRUE(as_unprivileged_user([&] {
      for (const auto& [name, to] : links)
        if (symlink(to.c_str(), (shared + "/" + name).c_str()) != 0) return false;
      return true;
    }));
  }
  void expect_victim_untouched() {
    EXPECT_EQ(read_file(victim + "/secret.conf"), "root's secret");
    EXPECT_EQ(names_in(victim), std::vector<std::string>{"secret.conf"});
  }
  TempFolder dir;
  std::string victim, shared;
};

TEST_F(StickyFolder, RootFollowsNoLinkAnotherUserPlanted) {
  plant({{"report", "../victim/secret.conf"},
         {"fresh", "../victim/new.conf"},  // dangling: would make a file in root's folder
         {"chain", "report"},
         {"into", "../victim"}});
  const std::string refused =
      "a symbolic link another user made in a shared sticky folder is not followed";
  const std::string source = dir / "source";
  for (const char* name : {"report", "fresh", "chain", "into/secret.conf", "into/new.conf"}) {
    const std::string path = shared + "/" + name;
    EXPECT_EQ(SaveFile(path.c_str(), "overwritten"), -1) << name;
    EXPECT_EQ(GetLastErrorText(), "SaveFile: " + refused) << name;
    EXPECT_EQ(Movefile(source.c_str(), path.c_str()), 0) << name;
    EXPECT_EQ(GetLastErrorText(), "Movefile: " + refused) << name;
  }
  EXPECT_EQ(NameFile(source.c_str(), (shared + "/into/moved").c_str()), 0);
  EXPECT_EQ(GetLastErrorText(), "NameFile: " + refused);
  EXPECT_EQ(read_file(source), "planted content");
  expect_victim_untouched();
  for (const char* name : {"report", "fresh", "chain", "into"})
    EXPECT_TRUE(is_link(shared + "/" + name)) << name;
  EXPECT_EQ(names_in(shared), (std::vector<std::string>{"chain", "fresh", "into", "report"}));
}

// The kernel's rule trusts the caller's own links and the folder owner's: those still work.
TEST_F(StickyFolder, LinksOfTheCallerOrTheFolderOwnerAreFollowed) {
  ASSERT_EQ(symlink("../victim/secret.conf", (shared + "/mine").c_str()), 0);
  EXPECT_EQ(SaveFile((shared + "/mine").c_str(), "root wrote this"), 0) << GetLastErrorText();
  EXPECT_EQ(read_file(victim + "/secret.conf"), "root wrote this");
  EXPECT_TRUE(is_link(shared + "/mine"));

  // A sticky folder of the other user's: that user's link is trusted as the kernel trusts it.
  const std::string theirs = dir / "theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 01777), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 01777), 0);
  ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
  write_file(dir / "public.txt", "old");
  ASSERT_TRUE(as_unprivileged_user(
      [&] { return symlink("../public.txt", (theirs + "/link").c_str()) == 0; }));
  EXPECT_EQ(SaveFile((theirs + "/link").c_str(), "new"), 0) << GetLastErrorText();
  EXPECT_EQ(read_file(dir / "public.txt"), "new");
}

// Readers, queries, removals and new folders take the same walk as the writers: none of them
// goes through a link another user planted, in the last part or in a folder part.
TEST_F(StickyFolder, ReadersAndRemoversFollowNoLinkAnotherUserPlanted) {
  ASSERT_EQ(mkdir((victim + "/sub").c_str(), 0700), 0);
  write_file(victim + "/sub/inner", "root's inner file");
  plant({{"report", "../victim/secret.conf"}, {"into", "../victim"}});
  const std::string report = shared + "/report", into = shared + "/into";
  const std::string refused =
      ": a symbolic link another user made in a shared sticky folder is not followed";
  auto expect_refused = [&](const char* export_name) {
    EXPECT_EQ(GetLastErrorText(), export_name + refused);
  };
  EXPECT_STREQ(LoadFile(report.c_str()), "");
  expect_refused("LoadFile");
  EXPECT_EQ(CountLines((into + "/secret.conf").c_str(), "s"), 0);
  expect_refused("CountLines");
  CRC32FileName(report.c_str());
  expect_refused("CRC32FileName");
  EXPECT_EQ(FileExists(report.c_str()), 0);
  EXPECT_EQ(GetFileSize((into + "/secret.conf").c_str()), -1.0);
  EXPECT_EQ(GetFileAttribute((into + "/secret.conf").c_str()), -1);
  EXPECT_EQ(Movefile(report.c_str(), (dir / "copy").c_str()), 0);
  expect_refused("Movefile");
  EXPECT_FALSE(exists(dir / "copy"));
  MakePackedFile((dir / "out.zip").c_str(), 7);
  AddPackedFile(report.c_str(), "secret", 7);
  ClosePackedFile(7);
  EXPECT_FALSE(exists(dir / "out.zip"));

  EXPECT_EQ(RemoveFile((into + "/secret.conf").c_str()), 0);
  expect_refused("RemoveFile");
  EXPECT_EQ(RemoveDirectory((into + "/sub").c_str(), ""), 0);
  expect_refused("RemoveDirectory");
  EXPECT_EQ(RemoveDirectory(into.c_str(), "*.conf"), 0);
  EXPECT_EQ(MakeDirectory((into + "/made").c_str()), 0);
  expect_refused("MakeDirectory");
  EXPECT_EQ(read_file(victim + "/sub/inner"), "root's inner file");
  EXPECT_EQ(names_in(victim), (std::vector<std::string>{"secret.conf", "sub"}));
  // The link itself is an entry of the shared folder, which root may remove.
  EXPECT_EQ(RemoveFile(report.c_str()), 1) << GetLastErrorText();
  EXPECT_EQ(read_file(victim + "/secret.conf"), "root's secret");
}

// Another user swaps a folder of their own and a link to root's folder under one name, as fast
// as they can, while root calls each export through that name for a second. Whichever way each
// call goes, root never reads, copies, moves, writes or removes anything of its own folder.
TEST_F(StickyFolder, AnAttackerSwappingAFolderAndALinkGainsNothing) {
  SmallTmpfs elsewhere(1 << 20);  // NameFile's target on another file system: a copy and unlink
  if (!elsewhere.available()) GTEST_SKIP() << elsewhere.reason();
  write_file(victim + "/f", "root's secret");
  ASSERT_EQ(mkdir((victim + "/sub").c_str(), 0700), 0);
  write_file(victim + "/sub/inner", "root's");
  const std::string real = shared + "/d", other = shared + "/x";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t attacker = fork();
  if (attacker == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    mkdir(real.c_str(), 0777);
    if (symlink("../victim", other.c_str()) != 0) _exit(1);
    (void)!write(ready[1], "r", 1);
    bool folder_at_real = true;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         std::chrono::steady_clock::now() < end;) {
      const std::string& folder = folder_at_real ? real : other;
      close(open((folder + "/f").c_str(), O_CREAT | O_WRONLY, 0644));
      mkdir((folder + "/sub").c_str(), 0777);
      if (renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
        folder_at_real = !folder_at_real;
    }
    _exit(0);
  }
  ASSERT_GT(attacker, 0);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);

  const std::string through = real + "/f", copy = dir / "copy", moved = elsewhere / "moved";
  int calls = 0, leaks = 0;
  auto leaked = [&](const std::string& text) { leaks += text == "root's secret"; };
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
       std::chrono::steady_clock::now() < end; ++calls) {
    leaked(LoadFile(through.c_str()));
    if (Movefile(through.c_str(), copy.c_str()) == 1) leaked(read_file(copy));
    if (NameFile(through.c_str(), moved.c_str()) == 1) leaked(read_file(moved));
    unlink(moved.c_str());
    SaveFile(through.c_str(), "root wrote this");
    RemoveFile(through.c_str());
    MakeDirectory((real + "/made").c_str());
    RemoveDirectory((real + "/sub").c_str(), "");
  }
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  EXPECT_GT(calls, 10);
  EXPECT_EQ(leaks, 0);
  EXPECT_EQ(read_file(victim + "/f"), "root's secret");
  EXPECT_EQ(read_file(victim + "/sub/inner"), "root's");
  EXPECT_EQ(names_in(victim), (std::vector<std::string>{"f", "secret.conf", "sub"}));
}

// A file another user made in a sticky folder before root writes there: root's content would be
// theirs (the replacement keeps the old owner), so it is refused, as fs.protected_regular does.
TEST_F(StickyFolder, RootWritesNoFileAnotherUserMadeThere) {
  const std::string trap = shared + "/out";
  ASSERT_TRUE(as_unprivileged_user([&] {
    int fd = open(trap.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    return fd >= 0 && write(fd, "bait", 4) == 4 && close(fd) == 0;
  }));
  const std::string refused = ": another user's file in a shared sticky folder is not written to";
  EXPECT_EQ(SaveFile(trap.c_str(), "root's secret"), -1);
  EXPECT_EQ(GetLastErrorText(), "SaveFile" + refused);
  EXPECT_EQ(vondrel_last_error_code(), EACCES);
  EXPECT_EQ(Movefile((victim + "/secret.conf").c_str(), trap.c_str()), 0);
  EXPECT_EQ(GetLastErrorText(), "Movefile" + refused);
  MakePackedFile(trap.c_str(), 3);
  AddPackedFile((victim + "/secret.conf").c_str(), "secret", 3);
  ClosePackedFile(3);
  EXPECT_EQ(read_file(trap), "bait");
  // The other user's own writes, and root's in a folder that is not sticky, still work.
  EXPECT_TRUE(as_unprivileged_user([&] { return SaveFile(trap.c_str(), "theirs") == 0; }));
  EXPECT_EQ(read_file(trap), "theirs");
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  EXPECT_EQ(SaveFile(trap.c_str(), "root's"), 0) << GetLastErrorText();
}

// Another user's file that everyone may write, in a sticky folder: it cannot be replaced (the
// rename is refused), so it is written in place as a shell's "echo text > file" would.
TEST_F(StickyFolder, AnotherUsersWritableFileIsWrittenInPlace) {
  const std::string file = shared + "/common.log";
  write_file(file, "root's old content, longer than the new one");
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  EXPECT_TRUE(as_unprivileged_user([&] {
    return SaveFile(file.c_str(), "nobody's text") == 0 &&
           Movefile((dir / "source").c_str(), (shared + "/common.log").c_str()) == 1;
  }));
  EXPECT_EQ(read_file(file), "planted content");
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(names_in(shared), std::vector<std::string>{"common.log"});
}

// A write in place on a full disk fails before the old content is touched, and one that fits
// beside the old content works: in a folder the writer may not change, and for the folder
// owner's file in a sticky folder, where the new bytes are staged in a temporary file first.
TEST(InPlaceWrites, AFullDiskKeepsTheOldContentAndWhatFitsFits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for the tmpfs and another user";
  SmallTmpfs fs(256 * 1024);
  if (!fs.available()) GTEST_SKIP() << fs.reason();
  std::string old_bytes(100 * 1024, 'o');
  for (std::size_t i = 0; i < old_bytes.size(); i += 97) old_bytes[i] = static_cast<char>(i);
  const std::string closed = fs / "closed", sticky = fs / "sticky";
  ASSERT_EQ(mkdir(closed.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  struct Case {
    std::string file;
    std::size_t size;
    bool fits;
  } cases[] = {
      {closed + "/data", 200 * 1024, false},  // does not fit beside the old content
      {closed + "/data", 140 * 1024, true},
      // Staged, then beside the old content: the staged copy, the old content and the new
      // bytes after it would not fit at once.
      {sticky + "/data", 120 * 1024, true},
  };
  for (const Case& c : cases) {
    write_file(c.file, old_bytes);
    ASSERT_EQ(chmod(c.file.c_str(), 0666), 0);
    std::string bytes(c.size, 'N');
    bytes[c.size / 2] = 'M';
    EXPECT_TRUE(as_unprivileged_user([&] {
      int32_t result = SaveFile(c.file.c_str(), bytes.c_str());
      return c.fits ? result == 0
                    : result == -1 &&
                          std::string(GetLastErrorText()) == "SaveFile: No space left on device";
    })) << c.file
        << " " << c.size;
    EXPECT_TRUE(read_file(c.file) == (c.fits ? bytes : old_bytes)) << c.file << " " << c.size;
    EXPECT_TRUE(as_unprivileged_user([&] { return SaveFile(c.file.c_str(), "fits") == 0; }));
    EXPECT_EQ(read_file(c.file), "fits") << c.file;
    EXPECT_EQ(names_in(c.file.substr(0, c.file.rfind('/'))), std::vector<std::string>{"data"});
    std::filesystem::remove(c.file);
  }
}

}  // namespace
