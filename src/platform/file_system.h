// File system services: what the file and archive families ask of the system about paths,
// files and folders. Paths are passed to the system as given (relative ones are relative to the
// current directory); a path the system finds too long is simply not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vondrel::platform {

enum class FileKind { regular, folder, link, other };

// An errno-style value (beyond the system's own) for an entry that is not a regular file where
// one is needed: a pipe, a device, a socket.
inline constexpr int kNotRegularFile = 0x10000;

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

// One open file; closed when the object goes.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool is_open() const { return fd_ >= 0; }

  // Opens a regular file for reading; any other kind of entry (a folder, a pipe, a device) is
  // refused without waiting for it. A failure leaves its reason in errno (EISDIR for a folder,
  // kNotRegularFile for other kinds).
  static File open_regular(std::string_view path);

  // The size fstat reports.
  int64_t size() const;
  // Reads up to n bytes; 0 at the end of the file, -1 on an error. Resumes after signals.
  int64_t read_some(char* to, std::size_t n);
  // Reads until n bytes or the end of the file; the count read, -1 on an error.
  int64_t read_full(char* to, std::size_t n);
  // Reads up to n bytes at an offset without moving the file position, so several threads can
  // read one file at once; fewer only at the end of the file. The count read, -1 on an error.
  int64_t read_at(int64_t offset, char* to, std::size_t n) const;
  // Writes all n bytes; false on an error.
  bool write_all(const char* from, std::size_t n);

  int descriptor() const { return fd_; }
  // Hands the descriptor over to the caller; the object is closed afterwards.
  int release();

 private:
  int fd_ = -1;
};

// Writes a file whole or not at all. The bytes go to a new temporary file in the target's folder,
// which commit() renames over the target once every write and the close have worked, so a reader
// sees either the old file or the whole new one, never a part. The new file gets the old one's
// permission bits (and, when running as root, its owner); a new target gets 0666 less the umask.
// A target that is a symbolic link is resolved, so the file it names is replaced and the link
// kept. A target that is neither a regular file nor missing (a character device such as
// /dev/null, a FIFO with a reader) is written directly, never replaced; a FIFO without a reader
// fails at once, a folder is refused. An existing file that the caller may write in a folder the
// caller may not write is written in place, the one case that is not whole or nothing. Destroying
// it before commit() removes the temporary file and leaves the target exactly as it was.
//
// Every failure is kept as an errno value for the caller's reason text; after the first one,
// further writes and the commit do nothing and fail.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string_view target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // False once anything failed (opening included).
  bool ok() const { return error_ == 0; }
  // The errno of the first failure, or 0.
  int error() const { return error_; }

  bool write(std::string_view bytes);
  // Appends the rest of an open file's content.
  bool copy_from(const File& source);
  // Gives the new file these permission bits instead of the old file's.
  void set_mode(unsigned mode) { mode_ = static_cast<int>(mode & 0777); }
  // Closes the file and puts it in the target's place; true when the target now holds exactly
  // the bytes written.
  bool commit();

 private:
  void open();
  void open_in_place();
  void fail(int error);
  void discard();

  int fd_ = -1;
  int error_ = 0;
  bool direct_ = false;  // writing the target itself (a device, a FIFO, or see open())
  bool committed_ = false;
  std::string target_;     // the resolved target
  std::string temporary_;  // the temporary file's path while it exists
  int mode_ = -1;          // permission bits for the new file; -1: those the creation gave
  bool keep_owner_ = false;
  unsigned owner_ = 0, group_ = 0;
};

// Opens a regular file as a stdio stream for reading, or null (see File::open_regular).
std::FILE* open_regular_stream(std::string_view path);

// Copies a regular file's bytes and permission bits to the target; 0 when done, else the errno of
// the failure. With replace the target is replaced whole or not at all (see ReplacingFile).
// Without, an existing target makes the copy fail, the copy also keeps the source's access and
// write times (as a move does), and a copy that fails leaves no target behind. A target that is
// the source itself is refused (EINVAL) and left untouched.
int copy_file(std::string_view source, std::string_view target, bool replace);

enum class RenameResult { done, target_exists, failed };

// Renames or moves an entry without ever replacing an existing target. A file is moved across
// file systems by a copy and the removal of the source.
RenameResult rename_no_replace(std::string_view from, std::string_view to);

bool make_folder(std::string_view path);
// Removes a file or a symbolic link (never a folder).
bool remove_file(std::string_view path);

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
  Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // Opens the folder at a path; fails when the path names a link, a file or nothing.
  static Folder open(std::string_view path);
  // Opens a child folder by name; fails for links and anything but a folder.
  Folder open_child(const std::string& name) const;

  bool is_open() const { return fd_ >= 0; }

  // The entries in listing order, "." and ".." included; nullopt when it cannot be listed.
  std::optional<std::vector<Entry>> entries() const;
  // Removes a child: a folder (which must be empty) or any other entry.
  bool remove_child(const std::string& name, bool is_folder) const;
  // Gives the owner read, write and search permission (for a folder about to be emptied).
  void open_up_for_owner() const;

 private:
  explicit Folder(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes an empty folder; fails for links.
bool remove_empty_folder(std::string_view path);

}  // namespace vondrel::platform
