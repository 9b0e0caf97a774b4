// SPDX-License-Identifier: MIT
// Writers killed with kill -9 in the middle of SaveFile, Movefile and NameFile (across file
// systems): the target is the old file or the whole new one, never a part, and the temporary
// file a killed writer left goes the next time a writer works beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/small_tmpfs.h"
#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::exists;
using vondrel::test::read_file;
using vondrel::test::SmallTmpfs;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

// The byte at offset i of the large new content; never 0, so SaveFile can take it as a text.
char pattern_byte(uint64_t i) { return static_cast<char>(1 + (i * 131 + i / 4093) % 255); }

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern_byte(i);
  return bytes;
}

// Whether the file holds exactly `size` bytes of the pattern, read in blocks.
bool holds_pattern(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::unique_ptr<char[]> block(new char[1 << 20]);
  uint64_t at = 0;
  bool same = true;
  for (ssize_t got; same && (got = read(fd, block.get(), 1 << 20)) > 0; at += got)
    for (ssize_t i = 0; i < got && same; ++i) same = block[i] == pattern_byte(at + i);
  close(fd);
  return same && at == size;
}

// A child process doing `work`; exits 0 when it returns true.
pid_t start_child(const std::function<bool()>& work) {
  pid_t pid = fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  return pid;
}

bool child_succeeds(const std::function<bool()>& work) {
  int status = 0;
  waitpid(start_child(work), &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The temporary files in a folder: the names starting with "." and ending in ".tmp".
std::vector<std::string> temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.size() > 5 && name[0] == '.' && name.ends_with(".tmp")) found.push_back(name);
  }
  return found;
}

constexpr uint64_t kBig = uint64_t{96} << 20;

// Waits until the child's temporary file in the folder holds at least `bytes`, then kills the
// child; false when the child ended first. The temporary file must be the owner's alone.
bool kill_during_write(pid_t child, const std::string& folder, uint64_t bytes) {
  const std::string mark = "." + std::to_string(child) + "-";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : temporaries(folder)) {
      struct stat st {};
      if (name.find(mark) == std::string::npos || stat((folder + "/" + name).c_str(), &st) != 0)
        continue;
      // Until every byte is in, when it takes its final mode just before the rename.
      if (static_cast<uint64_t>(st.st_size) < kBig) {
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
      }
      if (static_cast<uint64_t>(st.st_size) < bytes) continue;
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return true;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) return false;
    std::this_thread::yield();
  }
  ADD_FAILURE() << "no temporary file appeared";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

TEST(KilledWriters, SaveFileAndMovefileLeaveTheOldOrTheWholeNewFile) {
  TempFolder dir;
  const std::string source = dir / "big", target_folder = dir / "out";
  mkdir(target_folder.c_str(), 0755);
  const std::string target = target_folder + "/target";
  write_file(source, pattern(kBig));
  const std::string old_bytes(1 << 20, 'o');
  struct Case {
    const char* what;
    std::function<bool()> write;
  } cases[] = {
      {"Movefile", [&] { return Movefile(source.c_str(), target.c_str()) == 1; }},
      {"SaveFile",
       [&] {
         std::string text = pattern(kBig);
         return SaveFile(target.c_str(), text.c_str()) == 0;
       }},
  };
  int killed = 0;
  for (const Case& c : cases) {
    for (uint64_t kill_at : {uint64_t{0}, kBig / 2}) {
      write_file(target, old_bytes);
      pid_t child = start_child(c.write);
      killed += kill_during_write(child, target_folder, kill_at);
      const bool old = read_file(target) == old_bytes;
      EXPECT_TRUE(old || holds_pattern(target, kBig)) << c.what << " killed at " << kill_at;
      // The next write, by another process, finishes and takes the left-over away.
      EXPECT_TRUE(child_succeeds(c.write)) << c.what;
      EXPECT_TRUE(holds_pattern(target, kBig)) << c.what;
      EXPECT_EQ(temporaries(target_folder), std::vector<std::string>{}) << c.what;
    }
  }
  // On a machine so fast that every write ended before its kill, nothing was tested mid-write.
  EXPECT_GT(killed, 0);
}

TEST(KilledWriters, NameFileAcrossFileSystemsKeepsTheSourceUntilTheTargetIsWhole) {
  SmallTmpfs fs(kBig + (8 << 20));
  if (!fs.available()) GTEST_SKIP() << fs.reason();
  TempFolder dir;
  const std::string source = fs / "moving", target = dir / "moved";
  int killed = 0;
  for (uint64_t kill_at : {uint64_t{0}, kBig / 4, kBig / 2}) {
    write_file(source, pattern(kBig));
    chmod(source.c_str(), 0640);
    auto rename = [&] { return NameFile(source.c_str(), target.c_str()) == 1; };
    pid_t child = start_child(rename);
    killed += kill_during_write(child, dir.path(), kill_at);
    if (exists(target)) {
      // The child finished: moved whole.
      EXPECT_TRUE(holds_pattern(target, kBig));
      EXPECT_FALSE(exists(source));
    } else {
      EXPECT_TRUE(holds_pattern(source, kBig)) << "killed at " << kill_at;
      // Not "the target exists": a retry moves it, and the left-over goes.
      EXPECT_TRUE(child_succeeds(rename));
      EXPECT_TRUE(holds_pattern(target, kBig));
      EXPECT_FALSE(exists(source));
    }
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(temporaries(dir.path()), std::vector<std::string>{});
    std::filesystem::remove(target);
  }
  EXPECT_GT(killed, 0);
}

// Only temporary files the library named, of the caller's, whose writer is gone, are removed.
TEST(LeftOvers, OnlyThoseOfWritersThatAreGoneAreRemoved) {
  TempFolder dir;
  const std::string folder = dir.path();
  write_file(dir / "t", "old");
  pid_t gone = start_child([] { return true; });
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(getpid());

  const std::vector<std::string> removed = {
      ".t." + dead + "-aaaaaaaaaa.tmp",
      // Any target's, not only the one written.
      ".other." + dead + "-hhhhhhhhhh.tmp",
  };
  std::vector<std::string> kept = {
      ".t." + alive + "-cccccccccc.tmp",  // its writer still runs
      ".t." + dead + "-dddddddddd.tmp",   // locked by a writer elsewhere (below)
      ".t.tmp",
      ".t." + dead + ".tmp",
      ".t." + dead + "-short.tmp",
      ".t." + dead + "-ABCDEFGHIJ.tmp",
      "t." + dead + "-eeeeeeeeee.tmp",
      ".t." + dead + "-ffffffffff.tmp.bak",
  };
  for (const std::string& name : removed) write_file(dir / name, "left over");
  for (const std::string& name : kept) write_file(dir / name, "someone's");
  // A link of that form, and (as root) a file of another user's.
  const std::string link = ".u." + dead + "-gggggggggg.tmp";
  ASSERT_EQ(symlink("t", (dir / link).c_str()), 0);
  kept.push_back(link);
  if (geteuid() == 0) {
    const std::string theirs = ".t." + dead + "-bbbbbbbbbb.tmp";
    write_file(dir / theirs, "another user's");
    ASSERT_EQ(chown((dir / theirs).c_str(), 65534, 65534), 0);
    kept.push_back(theirs);
  }

  // A writer in another process (as one in another pid namespace would be) holding its lock.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const std::string locked = dir / kept[1];
  pid_t holder = start_child([&] {
    close(ready[0]);
    close(done[1]);
    int fd = open(locked.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char byte = 1;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0 || write(ready[1], &byte, 1) != 1)
      return false;
    return read(done[0], &byte, 1) >= 0;
  });
  close(ready[1]);
  close(done[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);

  EXPECT_TRUE(child_succeeds([&] { return SaveFile((dir / "t").c_str(), "new") == 0; }));
  close(done[1]);
  waitpid(holder, nullptr, 0);
  close(ready[0]);

  EXPECT_EQ(read_file(dir / "t"), "new");
  for (const std::string& name : removed) EXPECT_FALSE(exists(dir / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(exists(dir / name)) << name;
  EXPECT_EQ(read_file(dir / kept[0]), "someone's");
}

}  // namespace
