// SPDX-License-Identifier: MIT
// Folders walked without following symbolic links, for removing a tree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/descriptor.h"

namespace vondrel::platform {

// An open folder for walking a tree without following symbolic links: children are opened
// relative to their parent, so the walk never leaves the tree through a link, and a folder
// replaced by a link while the walk runs is not entered.
class Folder {
 public:
  struct Entry {
    std::string name;
    bool is_folder = false;  // a real folder; a link to one is not
  };

  Folder() = default;

  // Opens the folder at a path, walked as every path is (see file_system.h); 0 or the errno (a
  // path whose last part is a link, a file or nothing fails). Its parent stays open, for
  // remove(), unless the path names it without a name of its own ("." or "a/..").
  static int open(std::string_view path, Folder& folder);
  // Opens a child folder by name; fails for links and anything but a folder.
  Folder open_child(const std::string& name) const;

  bool is_open() const { return fd_.is_open(); }
  // Whether both are on the same mount (a bind mount of a folder of the same file system
  // counts as another).
  bool same_mount_as(const Folder& other) const { return mount_ == other.mount_; }

  // The entries in listing order, "." and ".." included; nullopt when it cannot be listed.
  std::optional<std::vector<Entry>> entries() const;
  // Removes a child: a folder (which must be empty) or any other entry.
  bool remove_child(const std::string& name, bool is_folder) const;
  // Whether this is the system's root folder ("/", however it was named).
  bool is_system_root() const;
  // Gives the owner read, write and search permission (for a folder about to be emptied).
  void open_up_for_owner() const;
  // Removes this folder, which must be empty, from the parent it was opened in by open(); 0 or
  // the errno. A folder that is no longer under that name (it was renamed, or another took its
  // place) is left alone with ENOENT.
  int remove() const;

 private:
  explicit Folder(int fd);
  Descriptor fd_;
  uint64_t mount_ = 0;  // the system's mount id
  Descriptor parent_;   // open() only
  std::string name_;
};

}  // namespace vondrel::platform
