// SPDX-License-Identifier: MIT
// File system services: what the file and archive families ask of the system about paths,
// and the simple changes of one entry. Reading files is in file.h, replacing them whole in
// replacing_file.h, copies and renames in file_copy.h, walking folders in folder.h. Relative
// paths are relative to the current directory. Every path is walked one part at a time, and a
// symbolic link in it is followed only where the kernel's fs.protected_symlinks rule would
// follow it, whatever the machine's setting (see posix/target.h): in a sticky folder that others
// may write, a link made by neither the caller nor the folder's owner is not followed
// (kUntrustedLink). A query whose walk stops so reports nothing found.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vondrel::platform {

enum class FileKind { regular, folder, link, other };

// Times are seconds since 1970-01-01 00:00:00 UTC.
struct FileInfo {
  FileKind kind = FileKind::other;
  int64_t size = 0;
  int64_t access_time = 0;
  int64_t write_time = 0;
  int64_t change_time = 0;
  std::optional<int64_t> birth_time;  // where the file system records it
};

// The entry at a path. With follow_links a symbolic link stands for what it points to (and a
// link that points nowhere is missing); without, a link is reported as a link.
std::optional<FileInfo> file_info(std::string_view path, bool follow_links);

// Whether the system denies the calling process, with its effective ids, writing the file or
// folder (its permission bits, a read-only mount). A missing entry is not denied.
bool write_denied(std::string_view path);

// Calls `visit` with each name in the folder, "." and ".." included, in the order the system
// lists them, until it returns false. False when the folder cannot be listed.
bool list_folder(std::string_view folder, const std::function<bool(std::string_view)>& visit);

// The current directory, a path's canonical form, the home folder recorded for the effective
// user; nullopt when the system cannot tell. None of them ends in "/" (except the root itself).
std::optional<std::string> current_folder();
std::optional<std::string> canonical_path(std::string_view path);
std::optional<std::string> user_database_home();

// Free bytes of the file system holding the path, the blocks reserved for root included.
std::optional<uint64_t> free_bytes(std::string_view path);

// Makes the folder the path's last part names, in its walked parent; 0 or the errno.
int make_folder(std::string_view path);
// Removes a file or a symbolic link (never a folder) from its walked folder; 0 or the errno.
int remove_file(std::string_view path);

}  // namespace vondrel::platform
