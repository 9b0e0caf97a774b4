// SPDX-License-Identifier: MIT
// The one walk every path of the file services takes: the folder a path names, held open, and
// the name in it, found by following symbolic links the way the kernel's fs.protected_symlinks
// rule lets them be followed, whatever the machine's setting; the kernel's fs.protected_regular
// rule for writing; the names of the temporary files a whole-or-nothing write puts beside its
// target, and the removal of those a killed writer left behind.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace vondrel::platform::posix {

struct Target {
  Descriptor folder;         // opened with O_PATH: for the *at calls only
  std::string name;          // one name in the folder, never empty, "." or ".."
  bool kernel_link = false;  // the name is a link of /proc that only the kernel can follow
};

// Finds the folder and name that `path` finally names; 0 or the errno that stopped it. With
// follow_links a symbolic link as the last part is followed (a chain of them included, to a
// name that may not exist yet), but only where the kernel's fs.protected_symlinks rule would
// follow it: in a sticky folder that others may write, a link made by neither the caller nor
// the folder's owner stops the walk with kUntrustedLink. A link in a folder part passes the
// same rule: the folders are opened one at a time without following links, and a link met is
// read and followed here. A path with no link in it is opened in one call instead. Every later
// step works relative to the open folder, so no link swapped in after the check is followed.
// A path that names a folder (it ends in "/", "." or "..", or is "/") gives EISDIR with that
// folder in `found` and an empty name.
// With proc_links, a link met in /proc (such as /dev/stdin's /proc/self/fd/0) is left to the
// kernel: a folder part is opened through it, and as the last part it is handed over with
// kernel_link set.
int find_target(std::string_view path, bool follow_links, Target& found, bool proc_links = false);

// Opens what the path names, walked as find_target walks it (a link as the last part followed
// under the same rule when follow_links is set), with openat's flags; a folder named as one is
// opened too. 0 or the errno that stopped it. Every path an export reads, lists or asks about
// goes through here, so no link another user planted leads a reader anywhere either.
int open_walked(std::string_view path, bool follow_links, int flags, Descriptor& opened);

// fs.protected_regular: 0, or kForeignFile when `file` (a regular file in `folder`) may not be
// opened for writing because the folder is sticky and writable by others and the file belongs
// neither to the caller nor to the folder's owner.
int may_write(const Descriptor& folder, const struct stat& file);

// Whether the sticky bit of `folder` lets the caller replace or remove `file` in it: only the
// owner of the file or of the folder may, or root. False only where the kernel will refuse.
bool sticky_lets_replace(const Descriptor& folder, const struct stat& file);

// Opens an existing regular file of a walked path for writing (flags O_WRONLY or O_RDWR) under
// the rule above; other kinds of entry are refused (EISDIR, kNotRegularFile) without waiting for
// a FIFO's other end.
int open_regular_for_writing(std::string_view path, int flags, Descriptor& opened);

// A new name for a temporary file beside `name`: ".<name>.<pid>-<random>.tmp", the name cut so
// that the whole stays within the system's limit for one name. The process id tells whose it
// is; the random part keeps writers of one process apart.
std::string temporary_name(std::string_view name);

// Removes the temporary files in the folder that a writer which no longer runs left behind
// (killed mid-write, say): those named by temporary_name, owned by the caller, regular, with one
// link, whose process is gone and on which no writer holds its lock. Nothing else is touched. A
// process sweeps one folder at most once in a while, so that writing many files into a large
// folder does not list it for each file.
void sweep_stale_temporaries(const Descriptor& folder);

// Takes the lock that tells a sweep this temporary file is being written; held until the last
// descriptor of the file is closed, a kill -9 included.
void mark_as_being_written(int fd);

// The permission bits a file made now would get: 0666 less the process's umask.
unsigned new_file_mode();

}  // namespace vondrel::platform::posix
