// The removal walker behind remove_directory. It works on open folders and removes children by
// name relative to their parent, so a symbolic link met anywhere (or a folder swapped for one
// while the walk runs) is removed as an entry and never entered: the walk cannot leave the tree.
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/last_error.h"
#include "base/path_part.h"
#include "files/file_operations.h"
#include "files/wildcard.h"
#include "platform/file_system.h"
#include "platform/folder.h"

namespace vondrel::files {

namespace {

bool is_dot_entry(const std::string& name) { return name == "." || name == ".."; }

// Removes everything inside the folder; false when something stayed.
bool empty_folder(const platform::Folder& folder) {
  // The folder goes anyway: let its owner change it even where its bits say read-only.
  folder.open_up_for_owner();
  std::optional<std::vector<platform::Folder::Entry>> entries = folder.entries();
  if (!entries) return false;
  bool all_gone = true;
  for (const platform::Folder::Entry& entry : *entries) {
    if (is_dot_entry(entry.name)) continue;
    if (entry.is_folder) {
      platform::Folder child = folder.open_child(entry.name);
      bool emptied = child.is_open() && empty_folder(child);
      all_gone = emptied && folder.remove_child(entry.name, true) && all_gone;
    } else {
      all_gone = folder.remove_child(entry.name, false) && all_gone;
    }
  }
  return all_gone;
}

// Removes the fitting files below the folder, subfolders first; true when the folder's own
// listing held a fitting entry. The listing has "." and ".." as the system gives them, so "*"
// finds an entry even in an empty folder.
bool remove_fitting(const platform::Folder& folder, std::string_view pattern) {
  if (std::optional<std::vector<platform::Folder::Entry>> entries = folder.entries()) {
    for (const platform::Folder::Entry& entry : *entries) {
      if (!entry.is_folder || is_dot_entry(entry.name)) continue;
      platform::Folder child = folder.open_child(entry.name);
      if (child.is_open()) remove_fitting(child, pattern);
    }
  }
  std::optional<std::vector<platform::Folder::Entry>> entries = folder.entries();
  if (!entries) return false;
  bool found = false;
  for (const platform::Folder::Entry& entry : *entries) {
    if (!wildcard_match(pattern, entry.name)) continue;
    found = true;
    if (!entry.is_folder && !is_dot_entry(entry.name)) folder.remove_child(entry.name, false);
  }
  return found;
}

}  // namespace

int32_t remove_directory(std::string_view folder, std::string_view pattern) {
  // Trailing "/" would make the system resolve a link named as the folder.
  if (folder.empty()) return 0;
  std::string_view path = without_trailing_slashes(folder);
  platform::Folder top = platform::Folder::open(path);
  if (!top.is_open()) {
    base::fail("RemoveDirectory", base::error_text(errno != 0 ? errno : EIO));
    return 0;
  }
  if (!pattern.empty() && pattern != "*.*") return remove_fitting(top, pattern) ? 1 : 0;
  if (!empty_folder(top)) {
    base::fail("RemoveDirectory", "something in the folder could not be removed");
    return 0;
  }
  if (!platform::remove_empty_folder(path)) {
    base::fail("RemoveDirectory", base::error_text(errno != 0 ? errno : EIO));
    return 0;
  }
  return 1;
}

}  // namespace vondrel::files
