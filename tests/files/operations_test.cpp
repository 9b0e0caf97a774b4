// SPDX-License-Identifier: MIT
// Making, copying, renaming and removing files and folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::exists;
using vondrel::test::read_file;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

// Uses lstat, so a link to a folder is not taken for a folder, and a path that is missing gives
// false.
bool is_folder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mask drops the file type and keeps the set-id and sticky bits beside the usual nine. A link
// is followed, and a path that cannot be examined gives 0, as the struct starts zeroed.
mode_t permissions(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Each failure of a file operation gives its reason; a call that works clears it.
TEST(FileOperations, FailuresGiveTheSystemsReason) {
  TempFolder dir;
  write_file(dir / "file", "x");
  write_file(dir / "other", "y");
  mkdir((dir / "sub").c_str(), 0755);
  // The calls are stored as lambdas so that each runs inside the loop below, not while the table
  // is built, and its reason can be read before the next call replaces it.
  struct Case {
    std::function<int32_t()> call;
    const char* reason;
  } cases[] = {
      {[&] { return MakeDirectory((dir / "sub").c_str()); }, "MakeDirectory: File exists"},
      {[&] { return MakeDirectory((dir / "no/such").c_str()); },
       "MakeDirectory: No such file or directory"},
      {[&] { return MakeDirectory("//"); }, "MakeDirectory: no folder name"},
      {[&] { return RemoveFile((dir / "missing").c_str()); },
       "RemoveFile: No such file or directory"},
      {[&] { return RemoveFile((dir / "sub").c_str()); }, "RemoveFile: Is a directory"},
      {[&] { return NameFile((dir / "file").c_str(), (dir / "other").c_str()); },
       "NameFile: the target exists"},
      {[&] { return NameFile((dir / "missing").c_str(), (dir / "new").c_str()); },
       "NameFile: No such file or directory"},
      {[&] { return Movefile((dir / "missing").c_str(), (dir / "new").c_str()); },
       "Movefile: No such file or directory"},
      {[&] { return RemoveDirectory((dir / "file").c_str(), ""); },
       "RemoveDirectory: Not a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.reason;
    EXPECT_STREQ(GetLastErrorText(), c.reason);
  }
  // Follows a failure on purpose: a call that succeeded without clearing the reason would still
  // show the one from the last case.
  EXPECT_EQ(RemoveFile((dir / "other").c_str()), 1);
  EXPECT_STREQ(GetLastErrorText(), "");
}

TEST(MakeDirectory, LastFolderOnly) {
  TempFolder dir;
  // The slash and the blank at the end are cut off, which leaves "data".
  EXPECT_EQ(MakeDirectory((dir / "data/ ").c_str()), 1);
  EXPECT_TRUE(is_folder(dir / "data"));
  // Would exist if the blank had been taken as the name of a folder inside "data".
  EXPECT_FALSE(exists(dir / "data/ "));
  EXPECT_EQ(MakeDirectory((dir / "data").c_str()), 0);  // exists already
  EXPECT_EQ(MakeDirectory((dir / "more\\/\\ ").c_str()), 1);
  EXPECT_TRUE(is_folder(dir / "more"));
  // A missing parent is not made on the way, so "no" must not appear either.
  EXPECT_EQ(MakeDirectory((dir / "no/parent").c_str()), 0);
  EXPECT_FALSE(exists(dir / "no"));
  // Nothing is left to name a folder once separators and blanks are gone.
  EXPECT_EQ(MakeDirectory(" / "), 0);
  EXPECT_EQ(MakeDirectory(nullptr), 0);
}

TEST(RemoveFile, FilesAndLinksButNoFolders) {
  TempFolder dir;
  write_file(dir / "f", "x");
  mkdir((dir / "sub").c_str(), 0755);
  EXPECT_EQ(symlink((dir / "sub").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(RemoveFile((dir / "f").c_str()), 1);
  EXPECT_FALSE(exists(dir / "f"));
  EXPECT_EQ(RemoveFile((dir / "f").c_str()), 0);
  EXPECT_EQ(RemoveFile((dir / "sub").c_str()), 0);
  // The link itself goes, although it leads to a folder, and the folder stays. Following the link
  // would have given the refusal that "sub" got above.
  EXPECT_EQ(RemoveFile((dir / "link").c_str()), 1);
  EXPECT_TRUE(is_folder(dir / "sub"));
  EXPECT_EQ(RemoveFile(nullptr), 0);
}

TEST(Movefile, CopiesOverAnExistingTarget) {
  TempFolder dir;
  std::string source = dir / "src.bin", target = dir / "dst.bin";
  // 3 MiB go over a target of 5 MiB: a copy that wrote into the old file without shortening it
  // would leave 2 MiB of 't' at the end.
  std::string bytes(3 << 20, '\0');
  // The bytes repeat every 251 positions, which no power-of-two block size is a multiple of, so a
  // block that is lost or lands in the wrong place shows up in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  write_file(source, bytes);
  chmod(source.c_str(), 0640);
  write_file(target, std::string(5 << 20, 't'));
  EXPECT_EQ(Movefile(source.c_str(), target.c_str()), 1);
  EXPECT_EQ(read_file(target), bytes);
  // The source is still there: despite its name, Movefile copies.
  EXPECT_EQ(read_file(source), bytes);
  // The target takes the mode of the source, even where a file with a mode of its own stood
  // before.
  EXPECT_EQ(permissions(target), 0640u);
  EXPECT_EQ(Movefile(source.c_str(), (dir / "new.bin").c_str()), 1);
  EXPECT_EQ(read_file(dir / "new.bin"), bytes);
}

TEST(Movefile, FilesTheKernelCannotCopyAreReadAndWritten) {
  // /proc files report no size and give copy_file_range nothing.
  TempFolder dir;
  EXPECT_EQ(Movefile("/proc/self/status", (dir / "status").c_str()), 1);
  // Only the start is compared, since the rest changes while the process runs. With position 0,
  // rfind can match at the very start only.
  EXPECT_EQ(read_file(dir / "status").rfind("Name:", 0), 0u);
}

TEST(Movefile, RefusalsLeaveEverythingAsItWas) {
  TempFolder dir;
  std::string file = dir / "f";
  write_file(file, "keep me");
  // A second name for the same file: comparing the two paths as text would not reveal that source
  // and target are one.
  EXPECT_EQ(link(file.c_str(), (dir / "hard").c_str()), 0);
  mkdir((dir / "sub").c_str(), 0755);
  // Copying a file onto itself, under any of its names, must not empty it.
  EXPECT_EQ(Movefile(file.c_str(), file.c_str()), 0);
  EXPECT_EQ(Movefile(file.c_str(), (dir / "hard").c_str()), 0);
  EXPECT_EQ(Movefile(file.c_str(), (dir / "sub/../f").c_str()), 0);
  EXPECT_EQ(read_file(file), "keep me");
  EXPECT_EQ(Movefile((dir / "missing").c_str(), (dir / "x").c_str()), 0);
  // In turn: a folder as the source, a folder as the target, and a target whose parent folder is
  // missing.
  EXPECT_EQ(Movefile((dir / "sub").c_str(), (dir / "x").c_str()), 0);
  EXPECT_EQ(Movefile(file.c_str(), (dir / "sub").c_str()), 0);
  EXPECT_EQ(Movefile(file.c_str(), (dir / "no/such/x").c_str()), 0);
  // "x" was the target of two refused calls, and neither may leave even an empty file behind.
  EXPECT_FALSE(exists(dir / "x"));
  EXPECT_EQ(Movefile(nullptr, file.c_str()), 0);
  EXPECT_EQ(Movefile(file.c_str(), nullptr), 0);
}

TEST(NameFile, NeverReplacesATarget) {
  TempFolder dir;
  write_file(dir / "a", "first");
  write_file(dir / "b", "second");
  // A plain rename call would silently replace "b", so both files are checked to be untouched.
  EXPECT_EQ(NameFile((dir / "a").c_str(), (dir / "b").c_str()), 0);
  EXPECT_EQ(read_file(dir / "a"), "first");
  EXPECT_EQ(read_file(dir / "b"), "second");
  EXPECT_EQ(NameFile((dir / "a").c_str(), (dir / "c").c_str()), 1);
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_EQ(read_file(dir / "c"), "first");
  // Unlike Movefile, NameFile takes folders too.
  mkdir((dir / "sub").c_str(), 0755);
  EXPECT_EQ(NameFile((dir / "sub").c_str(), (dir / "moved").c_str()), 1);
  EXPECT_TRUE(is_folder(dir / "moved"));
  EXPECT_EQ(NameFile((dir / "c").c_str(), (dir / "moved/c").c_str()), 1);
  EXPECT_EQ(NameFile((dir / "missing").c_str(), (dir / "d").c_str()), 0);
  EXPECT_EQ(NameFile(nullptr, (dir / "d").c_str()), 0);
}

TEST(NameFile, MovesAFileToAnotherFileSystem) {
  TempFolder dir;
  struct stat tmp {
  }, shm{};
  // Equal device numbers would mean one file system, where a simple rename does the job and the
  // copying path is not reached.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &tmp) != 0 ||
      tmp.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char name[] = "/dev/shm/vondrel-files-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  // mkstemp serves only to find a free name. The file has to go again because NameFile refuses a
  // target that exists.
  unlink(name);
  std::string source = dir / "f";
  write_file(source, "travels");
  chmod(source.c_str(), 0604);
  // The access time comes first, then the modification time. Both lie far in the past, so a copy
  // that just kept the time of its writing would fail the check below.
  timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
  utimensat(AT_FDCWD, source.c_str(), times, 0);
  EXPECT_EQ(NameFile(source.c_str(), name), 1);
  EXPECT_FALSE(exists(source));
  EXPECT_EQ(read_file(name), "travels");
  struct stat moved {};
  stat(name, &moved);
  EXPECT_EQ(moved.st_mode & 0777, 0604u);
  EXPECT_EQ(moved.st_mtim.tv_sec, 1300000000);
  // The target exists now, so the rule against replacing is tried on the copying path as well:
  // neither file may change.
  write_file(source, "stays");
  EXPECT_EQ(NameFile(source.c_str(), name), 0);
  EXPECT_EQ(read_file(name), "travels");
  EXPECT_EQ(read_file(source), "stays");
  // This file lies outside the temporary folder, so it has to be removed here.
  unlink(name);
}

// A tree of files and folders: read-only ones, nested ones, and a link to a folder outside.
class FolderRemoval : public ::testing::Test {
 protected:
  // The test framework runs this before each test, and some tests call it again to rebuild the
  // tree.
  void SetUp() override {
    root = dir / "tree";
    // Parents come before their children, since mkdir makes one level at a time. A folder left
    // from an earlier run makes mkdir fail, which does no harm.
    for (const char* folder : {"tree", "tree/a", "tree/a/deep", "tree/b", "tree/empty", "outside"})
      mkdir((dir / folder).c_str(), 0755);
    // Each file holds its own relative path as its content, which expect_outside_intact relies on.
    for (const char* file :
         {"tree/top.log", "tree/top.txt", "tree/a/one.log", "tree/a/deep/two.log",
          "tree/a/deep/keep.txt", "tree/b/three.log", "outside/precious.log"})
      write_file(dir / file, file);
    chmod((dir / "tree/a/one.log").c_str(), 0444);
    // A test may set the tree up again over what is left of it: its links may be there already.
    for (const char* link : {"tree/b/out.log", "tree/outdir"})
      EXPECT_TRUE(symlink((dir / "outside").c_str(), (dir / link).c_str()) == 0 || errno == EEXIST)
          << link;
  }
  void expect_outside_intact() {
    EXPECT_TRUE(is_folder(dir / "outside"));
    EXPECT_EQ(read_file(dir / "outside/precious.log"), "outside/precious.log");
  }
  TempFolder dir;
  std::string root;
};

TEST_F(FolderRemoval, WholeModeRemovesTheTreeButNotWhatLinksPointTo) {
  // The empty pattern and "*.*" both select the whole mode, as does the null pattern further down.
  for (const char* pattern : {"", "*.*"}) {
    SetUp();
    // Without the write permission on a folder, an ordinary user cannot remove the entries in it.
    chmod((dir / "tree/a/deep").c_str(), 0555);
    EXPECT_EQ(RemoveDirectory(root.c_str(), pattern), 1) << pattern;
    EXPECT_FALSE(exists(root));
    expect_outside_intact();
  }
  SetUp();
  EXPECT_EQ(RemoveDirectory((root + "/").c_str(), nullptr), 1);
  EXPECT_FALSE(exists(root));
  expect_outside_intact();
}

TEST_F(FolderRemoval, WholeModeAsAnUnprivilegedUser) {
  // Permission bits bind: the read-only folder must be opened up for its owner to empty it.
  std::string tree = dir / "mine";
  // The tree is made inside the call so that it belongs to the unprivileged user, who may then
  // change its modes.
  EXPECT_TRUE(vondrel::test::as_unprivileged_user([&] {
    mkdir(tree.c_str(), 0755);
    mkdir((tree + "/locked").c_str(), 0755);
    write_file(tree + "/locked/ro.txt", "r");
    chmod((tree + "/locked/ro.txt").c_str(), 0444);
    // Comes last, as no file could be created in the folder after this.
    chmod((tree + "/locked").c_str(), 0555);
    return RemoveDirectory(tree.c_str(), "") == 1 && !exists(tree);
  }));
}

TEST_F(FolderRemoval, PatternModeRemovesFittingFilesAndKeepsFolders) {
  EXPECT_EQ(RemoveDirectory(root.c_str(), "*.log"), 1);
  // "b/out.log" is a link to a folder, but its name fits, so the link is removed and its target is
  // not.
  for (const char* gone : {"tree/top.log", "tree/a/one.log", "tree/a/deep/two.log",
                           "tree/b/three.log", "tree/b/out.log"})
    EXPECT_FALSE(exists(dir / gone)) << gone;
  for (const char* kept : {"tree/top.txt", "tree/a/deep/keep.txt", "tree/outdir"})
    EXPECT_TRUE(exists(dir / kept)) << kept;
  // "tree/b" has lost everything it held and still stays.
  for (const char* folder : {"tree", "tree/a", "tree/a/deep", "tree/b", "tree/empty"})
    EXPECT_TRUE(is_folder(dir / folder)) << folder;
  expect_outside_intact();
}

TEST_F(FolderRemoval, PatternModeGivesZeroWhenTheTopHeldNoMatch) {
  ASSERT_EQ(unlink((dir / "tree/top.log").c_str()), 0);
  // The result tells only about the top folder: "two.log" deeper down is removed although the call
  // gives 0.
  EXPECT_EQ(RemoveDirectory(root.c_str(), "*.log"), 0);
  EXPECT_FALSE(exists(dir / "tree/a/deep/two.log"));
  EXPECT_TRUE(exists(dir / "tree/top.txt"));
  // A fitting folder counts as a match but stays.
  EXPECT_EQ(RemoveDirectory(root.c_str(), "emp?y"), 1);
  EXPECT_TRUE(is_folder(dir / "tree/empty"));
  // Brackets have no special meaning in a pattern; as a character class this would have fitted
  // "top.txt".
  EXPECT_EQ(RemoveDirectory(root.c_str(), "[t]op.txt"), 0);
  EXPECT_TRUE(exists(dir / "tree/top.txt"));
  expect_outside_intact();
}

// A user who may not change a folder removes nothing from it, and the reason names what stayed;
// the result is still whether the folder held a fitting entry.
TEST_F(FolderRemoval, WhatCouldNotBeRemovedIsTold) {
  const std::string owned = dir / "owned";
  mkdir(owned.c_str(), 0755);
  write_file(owned + "/a.txt", "a");
  if (geteuid() != 0) GTEST_SKIP() << "needs a folder of another user";
  EXPECT_TRUE(vondrel::test::as_unprivileged_user([&] {
    // The result is 1 because "a.txt" fits, even though it could not be removed. The text is
    // compared at once, before the next call replaces it.
    bool ok = RemoveDirectory(owned.c_str(), "*.txt") == 1 &&
              std::string(GetLastErrorText()) ==
                  "RemoveDirectory: cannot remove " + owned + "/a.txt: Permission denied";
    // In whole mode the result is 0, as the folder is still there.
    ok = ok && RemoveDirectory(owned.c_str(), "") == 0 &&
         std::string(GetLastErrorText()) ==
             "RemoveDirectory: cannot remove " + owned + "/a.txt: Permission denied";
    // Nothing fitting, nothing to tell.
    return ok && RemoveDirectory(owned.c_str(), "*.log") == 0 &&
           std::string(GetLastErrorText()).empty();
  }));
  EXPECT_EQ(read_file(owned + "/a.txt"), "a");
}

// Another file system mounted inside the tree (a tmpfs) and a bind mount of a folder outside it
// are left alone with everything under them, in both modes, and the reason names the first.
TEST_F(FolderRemoval, StaysOnTheMountOfItsTopFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  const std::string bound = root + "/a/bound", fs = root + "/b/fs";
  ASSERT_EQ(mkdir(bound.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(fs.c_str(), 0755), 0);
  // Unmounted however the test ends, before the temporary folder is removed.
  struct Unmount {
    std::string path;
    // MNT_DETACH takes the mount out of the tree even while it is in use. When the test has
    // already unmounted it, this call fails without effect.
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  };
  // Both folders lie in the same temporary folder, so the bind mount does not change the device
  // number: comparing st_dev alone would not notice this mount.
  ASSERT_EQ(mount((dir / "outside").c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0);
  Unmount bound_mount{bound};
  if (mount("tmpfs", fs.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs";
  Unmount fs_mount{fs};
  write_file(fs + "/on-tmpfs.log", "kept");
  // The first met, in the order the system lists the folders.
  auto names_a_mount = [&](const std::string& reason) {
    for (const std::string& mounted : {bound, fs})
      if (reason ==
          "RemoveDirectory: left alone " + mounted + ": another file system is mounted there")
        return true;
    return false;
  };
  // "top.log" at the top fits, so the result is 1 although two folders were left alone.
  EXPECT_EQ(RemoveDirectory(root.c_str(), "*.log"), 1);
  EXPECT_TRUE(names_a_mount(GetLastErrorText())) << GetLastErrorText();
  EXPECT_FALSE(exists(root + "/a/one.log"));
  // Whole mode removes all it can reach, but the two mount points keep their parent folders, and
  // so the tree, in place.
  EXPECT_EQ(RemoveDirectory(root.c_str(), ""), 0);
  EXPECT_TRUE(names_a_mount(GetLastErrorText())) << GetLastErrorText();
  EXPECT_EQ(vondrel_last_error_code(), EXDEV);
  EXPECT_EQ(read_file(fs + "/on-tmpfs.log"), "kept");
  EXPECT_FALSE(exists(root + "/top.txt"));
  EXPECT_FALSE(exists(root + "/a/deep"));
  expect_outside_intact();
  // Once unmounted, both mount points are ordinary empty folders, and the same call now removes
  // the rest.
  EXPECT_EQ(umount2(bound.c_str(), MNT_DETACH), 0);
  EXPECT_EQ(umount2(fs.c_str(), MNT_DETACH), 0);
  EXPECT_EQ(RemoveDirectory(root.c_str(), ""), 1) << GetLastErrorText();
}

TEST_F(FolderRemoval, ARootThatIsALinkOrMissing) {
  EXPECT_EQ(RemoveDirectory((dir / "tree/outdir").c_str(), ""), 0);
  // With a slash at the end, the system itself resolves the link to the folder behind it, yet the
  // path must be refused all the same.
  EXPECT_EQ(RemoveDirectory((dir / "tree/outdir/").c_str(), "*.log"), 0);
  expect_outside_intact();
  EXPECT_EQ(RemoveDirectory((dir / "missing").c_str(), ""), 0);
  EXPECT_EQ(RemoveDirectory((dir / "tree/top.txt").c_str(), ""), 0);
  EXPECT_EQ(RemoveDirectory(nullptr, ""), 0);
  EXPECT_EQ(RemoveDirectory("", ""), 0);
}

// A tree deeper than a small thread stack could hold a call per level is removed whole: the
// walk keeps its levels on the heap. The depth is limited by the open folders only, one a level.
TEST(RemoveDirectory, ATreeOfAnyDepthOnASmallStack) {
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit kept = files;
  // One descriptor is needed for each level, so the soft limit is set to 20000, or to the hard
  // limit where that is lower.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 20000);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  // Leaves 200 descriptors for everything else: a limit of 1024 gives 824 levels, and from 4200
  // upwards the depth stays at 4000.
  const int depth = static_cast<int>(std::min<rlim_t>(files.rlim_cur - 200, 4000));
  TempFolder dir;
  const std::string top = dir / "deep";
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  // Each level is made relative to the open folder above it, because a path of 4000 times "/d" is
  // 8000 bytes, more than Linux accepts in one call. Closing the parent each time keeps the number
  // of open folders small while building.
  int at = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < depth && at >= 0; ++level) {
    ASSERT_EQ(mkdirat(at, "d", 0755), 0);
    int next = openat(at, "d", O_RDONLY | O_DIRECTORY);
    close(at);
    at = next;
  }
  ASSERT_GE(at, 0);
  close(at);

  // A thread function takes a single pointer, so the argument and the result travel together. The
  // struct lives on this stack, which is fine because the thread is joined before the function
  // goes on.
  struct Call {
    const std::string* top;
    int32_t result = -1;
  } call{&top};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Spread over 4000 levels, 256 KiB is about 65 bytes a level, too little for a nested call on
  // each.
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* c = static_cast<Call*>(arg);
                  // The pattern walk goes down the whole tree, finds nothing that fits and gives
                  // 0; only then does the whole mode remove the tree. So both walks are tried on
                  // the small stack.
                  c->result = RemoveDirectory(c->top->c_str(), "*.log");
                  if (c->result == 0) c->result = RemoveDirectory(c->top->c_str(), "");
                  return nullptr;
                },
                &call),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  // The limit belongs to the whole process, so later tests would otherwise run with the changed
  // one.
  setrlimit(RLIMIT_NOFILE, &kept);
  EXPECT_EQ(call.result, 1) << depth << ": " << GetLastErrorText();
  EXPECT_FALSE(vondrel::test::exists(top));
}

// The root folder is never emptied, however the path names it: tried in a child whose root is
// a test folder, so that a fault could only empty that one.
TEST(RemoveDirectory, TheRootFolderIsRefusedAndKeepsEverything) {
  if (geteuid() != 0) GTEST_SKIP() << "changing the root folder needs root";
  TempFolder dir;
  vondrel::test::write_file(dir / "kept.txt", "x");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  vondrel::test::write_file(dir / "sub/kept.log", "y");
  pid_t child = fork();
  if (child == 0) {
    // The new root applies to the child alone. Status 2 tells a failed setup from a failed check,
    // which gives 1, and _exit skips destructors, so the child's copy of the temporary folder
    // object cannot remove the folder.
    if (chroot(dir.path().c_str()) != 0 || chdir("/") != 0) _exit(2);
    bool ok = true;
    // "/sub/.." and "." reach the root only once they are resolved, the latter thanks to the chdir
    // above, so a comparison of the text with "/" would miss them.
    for (const char* root : {"/", "//", "/sub/..", "."}) {
      ok = ok && RemoveDirectory(root, "") == 0 && vondrel_last_error_code() == EINVAL &&
           std::string(GetLastErrorText()) == "RemoveDirectory: the root folder is never removed";
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Checked from the parent, which still sees the folder under its ordinary path.
  EXPECT_TRUE(vondrel::test::exists(dir / "kept.txt"));
  EXPECT_TRUE(vondrel::test::exists(dir / "sub/kept.log"));
}

}  // namespace
