// SPDX-License-Identifier: MIT
// A small tmpfs of its own for tests of what happens when a disk fills up. Mounting needs root
// (tests run as root here and in CI); a test asks available() and skips with reason() otherwise.
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace vondrel::test {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t bytes) {
    path_ = folder_ / "fs";
    mkdir(path_.c_str(), 0777);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      reason_ = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool available() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  TempFolder folder_;
  std::string path_;
  std::string reason_;
  bool mounted_ = false;
};

}  // namespace vondrel::test
