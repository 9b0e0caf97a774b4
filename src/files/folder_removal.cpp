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

// One folder the walk is in: its listing, and how far the walk has got through it.
struct Level {
  platform::Folder folder;
  std::string name;  // in the folder above; empty for the top
  std::vector<platform::Folder::Entry> entries;
  std::size_t next = 0;
  bool all_gone = true;  // whether everything handled so far was removed
};

// The folders from the top down to the one being worked through, kept on the heap rather than
// in nested calls, so that a tree of any depth is walked without running out of stack (another
// user may make one as deep as they like in a shared folder). Paths are put together only for a
// reason text: one kept per level would take memory quadratic in the depth.
struct Walk {
  std::string top;
  std::vector<Level> levels;
  // The first thing the walk could not do, for the reason text; the walk goes on after it.
  std::string first_failure;
  int first_code = 0;

  // The path of the folder being worked through, or of a name in it.
  std::string path(std::string_view name = {}) const {
    std::string p = top;
    auto add = [&p](std::string_view part) {
      if (p.empty() || p.back() != '/') p += '/';
      p += part;
    };
    for (std::size_t i = 1; i < levels.size(); ++i) add(levels[i].name);
    if (!name.empty()) add(name);
    return p;
  }
  void note(const std::string& path, std::string_view what) {
    const int error = errno ? errno : EIO;
    note_why(what, path, base::error_text(error), error);
  }
  void note_why(std::string_view what, const std::string& path, std::string_view why, int code) {
    if (!first_failure.empty()) return;
    first_failure = std::string(what) + " " + path + ": " + std::string(why);
    first_code = code;
  }
  // Lists a folder and goes into it (given a name: a child of the current one); false (and
  // noted) when it cannot be listed. A folder about to be emptied is opened up for its owner
  // first: it goes anyway, even where its bits say read-only.
  bool enter(platform::Folder folder, std::string name, bool open_up) {
    if (open_up) folder.open_up_for_owner();
    std::optional<std::vector<platform::Folder::Entry>> entries = folder.entries();
    if (!entries) {
      note(path(name), "cannot list");
      return false;
    }
    levels.push_back({std::move(folder), std::move(name), std::move(*entries)});
    return true;
  }
  // Removes one child of the current folder; false (and noted) when it stayed.
  bool remove(const std::string& name, bool is_folder) {
    if (levels.back().folder.remove_child(name, is_folder)) return true;
    note(path(name), "cannot remove");
    return false;
  }
  // Opens a subfolder of the current folder to work through; closed (and noted) when it cannot
  // be opened or is on another mount.
  platform::Folder open(const std::string& name) {
    const platform::Folder& folder = levels.back().folder;
    platform::Folder child = folder.open_child(name);
    if (!child.is_open()) {
      note(path(name), "cannot open");
    } else if (!child.same_mount_as(folder)) {
      note_why("left alone", path(name), "another file system is mounted there", EXDEV);
      return platform::Folder();
    }
    return child;
  }
};

// Removes everything inside the top folder, which is handed back for its own removal; false
// when something stayed.
bool empty_folder(Walk& walk, platform::Folder& top) {
  if (!walk.enter(std::move(top), {}, true)) return false;
  for (;;) {
    Level& here = walk.levels.back();
    if (here.next == here.entries.size()) {
      // Done with this folder: it goes from the one above once nothing stayed in it.
      const bool emptied = here.all_gone;
      const std::string name = std::move(here.name);
      if (walk.levels.size() == 1) top = std::move(here.folder);
      walk.levels.pop_back();
      if (walk.levels.empty()) return emptied;
      Level& above = walk.levels.back();
      above.all_gone = emptied && walk.remove(name, true) && above.all_gone;
      continue;
    }
    const platform::Folder::Entry entry = here.entries[here.next++];
    if (is_dot_entry(entry.name)) continue;
    if (!entry.is_folder) {
      here.all_gone = walk.remove(entry.name, false) && here.all_gone;
      continue;
    }
    platform::Folder child = walk.open(entry.name);
    if (!child.is_open() || !walk.enter(std::move(child), entry.name, true)) here.all_gone = false;
  }
}

// Removes the fitting files below the top folder, each folder's subfolders before its own
// files; true when the top folder's own listing held a fitting entry. The listing has "." and
// ".." as the system gives them, so "*" finds an entry even in an empty folder. Removing below
// a subfolder leaves a folder's own listing as it is, so one serves both passes.
bool remove_fitting(Walk& walk, platform::Folder top, std::string_view pattern) {
  if (!walk.enter(std::move(top), {}, false)) return false;
  for (;;) {
    Level& here = walk.levels.back();
    if (here.next < here.entries.size()) {
      const platform::Folder::Entry entry = here.entries[here.next++];
      if (!entry.is_folder || is_dot_entry(entry.name)) continue;
      platform::Folder child = walk.open(entry.name);
      if (child.is_open()) walk.enter(std::move(child), entry.name, false);
      continue;
    }
    bool found = false;
    for (const platform::Folder::Entry& entry : here.entries) {
      if (!wildcard_match(pattern, entry.name)) continue;
      found = true;
      if (!entry.is_folder && !is_dot_entry(entry.name)) walk.remove(entry.name, false);
    }
    walk.levels.pop_back();
    if (walk.levels.empty()) return found;
  }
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
  walk.top = path;
  if (!pattern.empty() && pattern != "*.*") {
    // The result says whether the folder held a fitting entry, as it always has; what could not
    // be removed is told by the reason.
    int32_t result = remove_fitting(walk, std::move(top), pattern) ? 1 : 0;
    if (!walk.first_failure.empty()) base::fail(kExport, walk.first_failure, walk.first_code);
    return result;
  }
  // As rm does without --no-preserve-root: emptying the root folder would wipe the system, and
  // it could never be removed itself. A path built from an empty folder name gives "/".
  if (top.is_system_root()) {
    base::fail(kExport, "the root folder is never removed", EINVAL);
    return 0;
  }
  if (!empty_folder(walk, top)) {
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
