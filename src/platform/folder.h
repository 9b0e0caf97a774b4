// SPDX-License-Identifier: MIT
// Folders walked without following symbolic links, for removing a tree.
#pragma once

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

  // Opens the folder at a path; fails when the path names a link, a file or nothing.
  static Folder open(std::string_view path);
  // Opens a child folder by name; fails for links and anything but a folder.
  Folder open_child(const std::string& name) const;

  bool is_open() const { return fd_.is_open(); }

  // The entries in listing order, "." and ".." included; nullopt when it cannot be listed.
  std::optional<std::vector<Entry>> entries() const;
  // Removes a child: a folder (which must be empty) or any other entry.
  bool remove_child(const std::string& name, bool is_folder) const;
  // Gives the owner read, write and search permission (for a folder about to be emptied).
  void open_up_for_owner() const;

 private:
  explicit Folder(int fd) : fd_(fd) {}
  Descriptor fd_;
};

}  // namespace vondrel::platform
