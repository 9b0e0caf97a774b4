// SPDX-License-Identifier: MIT
// The removal walker behind remove_directory. It works on open folders and removes children by
// name relative to their parent, so a symbolic link met anywhere (or a folder swapped for one
// while the walk runs) is removed as an entry and never entered: the walk cannot leave the tree.
// Nor does it leave the top folder's mount: a folder where another file system (or a bind
// mount) is mounted is left alone with all it holds, as rm --one-file-system leaves it.
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/call/last_error.h"
#include "base/text/path_part.h"
#include "files/file_operations.h"
#include "files/wildcard.h"
#include "platform/folder.h"

namespace vondrel::files {

namespace {

bool is_dot_entry(const std::string& name) { return name == "." || name == ".."; }

// The first thing the walk could not do, for the reason text; the walk goes on after it.
struct Walk {
  std::string first_failure;
  int first_code = 0;

  void note(const std::string& path, std::string_view what) {
    const int error = errno ? errno : EIO;
    note_why(what, path, base::error_text(error), error);
  }
  void note_why(std::string_view what, const std::string& path, std::string_view why, int code) {
    if (!first_failure.empty()) return;
    first_failure = std::string(what) + " " + path + ": " + std::string(why);
    first_code = code;
  }
  // Removes one child; false (and noted) when it stayed.
  bool remove(const platform::Folder& folder, const std::string& path, const std::string& name,
              bool is_folder) {
    if (folder.remove_child(name, is_folder)) return true;
    note(path + "/" + name, "cannot remove");
    return false;
  }
  // Opens a subfolder to work through; closed (and noted) when it cannot be opened or is on
  // another mount.
  platform::Folder open(const platform::Folder& folder, const std::string& path,
                        const std::string& name) {
    platform::Folder child = folder.open_child(name);
    if (!child.is_open()) {
      note(path + "/" + name, "cannot open");
    } else if (!child.same_mount_as(folder)) {
      note_why("left alone", path + "/" + name, "another file system is mounted there", EXDEV);
      return platform::Folder();
    }
    return child;
  }
};

// Removes everything inside the folder; false when something stayed.
bool empty_folder(Walk& walk, const platform::Folder& folder, const std::string& path) {
  // The folder goes anyway: let its owner change it even where its bits say read-only.
  folder.open_up_for_owner();
  std::optional<std::vector<platform::Folder::Entry>> entries = folder.entries();
  if (!entries) {
    walk.note(path, "cannot list");
    return false;
  }
  bool all_gone = true;
  for (const platform::Folder::Entry& entry : *entries) {
    if (is_dot_entry(entry.name)) continue;
    if (entry.is_folder) {
      platform::Folder child = walk.open(folder, path, entry.name);
      bool emptied = child.is_open() && empty_folder(walk, child, path + "/" + entry.name);
      all_gone = emptied && walk.remove(folder, path, entry.name, true) && all_gone;
    } else {
      all_gone = walk.remove(folder, path, entry.name, false) && all_gone;
    }
  }
  return all_gone;
}

// Removes the fitting files below the folder, subfolders first; true when the folder's own
// listing held a fitting entry. The listing has "." and ".." as the system gives them, so "*"
// finds an entry even in an empty folder.
bool remove_fitting(Walk& walk, const platform::Folder& folder, const std::string& path,
                    std::string_view pattern) {
  // Removing below a subfolder leaves this folder's own listing as it is, so one serves both.
  std::optional<std::vector<platform::Folder::Entry>> entries = folder.entries();
  if (!entries) {
    walk.note(path, "cannot list");
    return false;
  }
  for (const platform::Folder::Entry& entry : *entries) {
    if (!entry.is_folder || is_dot_entry(entry.name)) continue;
    platform::Folder child = walk.open(folder, path, entry.name);
    if (child.is_open()) remove_fitting(walk, child, path + "/" + entry.name, pattern);
  }
  bool found = false;
  for (const platform::Folder::Entry& entry : *entries) {
    if (!wildcard_match(pattern, entry.name)) continue;
    found = true;
    if (!entry.is_folder && !is_dot_entry(entry.name)) walk.remove(folder, path, entry.name, false);
  }
  return found;
}

}  // namespace

int32_t remove_directory(std::string_view folder, std::string_view pattern) {
  constexpr std::string_view kExport = "RemoveDirectory";
  // Trailing "/" would make the system resolve a link named as the folder.
  if (folder.empty()) return 0;
  std::string path(without_trailing_slashes(folder));
  platform::Folder top;
  if (int error = platform::Folder::open(path, top)) {
    base::fail(kExport, error);
    return 0;
  }
  Walk walk;
  if (!pattern.empty() && pattern != "*.*") {
    // The result says whether the folder held a fitting entry, as it always has; what could not
    // be removed is told by the reason.
    int32_t result = remove_fitting(walk, top, path, pattern) ? 1 : 0;
    if (!walk.first_failure.empty()) base::fail(kExport, walk.first_failure, walk.first_code);
    return result;
  }
  // As rm does without --no-preserve-root: emptying the root folder would wipe the system, and
  // it could never be removed itself. A path built from an empty folder name gives "/".
  if (top.is_system_root()) {
    base::fail(kExport, "the root folder is never removed", EINVAL);
    return 0;
  }
  if (!empty_folder(walk, top, path)) {
    base::fail(kExport, walk.first_failure, walk.first_code);
    return 0;
  }
  if (int error = top.remove()) {
    base::fail(kExport, error);
    return 0;
  }
  return 1;
}

}  // namespace vondrel::files
