// SPDX-License-Identifier: MIT
// The whole-or-nothing writer while it writes: what another user can see of the new content.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

using vondrel::platform::ReplacingFile;
using vondrel::test::as_unprivileged_user;
using vondrel::test::read_file;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

// The one temporary file in the folder beside `name`.
std::string temporary_beside(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string file = entry.path().filename().string();
    if (file.starts_with("." + name + "." + std::to_string(getpid()) + "-") &&
        file.ends_with(".tmp"))
      found.push_back(folder + "/" + file);
  }
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? std::string() : found[0];
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Neither a file open to all (0644) nor a new one shows its new bytes to another user before the
// commit; each gets its final mode only then.
TEST(ReplacingFile, NoOtherUserCanOpenTheNewContentWhileItIsWritten) {
  TempFolder dir;
  write_file(dir / "public", "old");
  chmod((dir / "public").c_str(), 0644);
  mode_t mask = umask(022);
  umask(mask);
  struct Case {
    const char* name;
    mode_t final_mode;
  } cases[] = {{"public", 0644}, {"new", static_cast<mode_t>(0666 & ~mask)}};
  for (const Case& c : cases) {
    ReplacingFile file(dir / c.name);
    ASSERT_TRUE(file.write("the new, private content"));
    const std::string temporary = temporary_beside(dir.path(), c.name);
    EXPECT_EQ(mode_of(temporary), 0600u) << c.name;
    if (geteuid() == 0) {
      EXPECT_TRUE(as_unprivileged_user([&] {
        return open(temporary.c_str(), O_RDONLY) < 0 && errno == EACCES;
      })) << c.name;
    }
    ASSERT_TRUE(file.commit()) << c.name;
    EXPECT_EQ(read_file(dir / c.name), "the new, private content");
    EXPECT_EQ(mode_of(dir / c.name), c.final_mode) << c.name;
  }
}

}  // namespace
