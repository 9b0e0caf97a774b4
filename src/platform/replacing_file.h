// Files replaced whole or not at all: what SaveFile, Movefile, downloads and screenshots write
// through.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace vondrel::platform {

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

}  // namespace vondrel::platform
