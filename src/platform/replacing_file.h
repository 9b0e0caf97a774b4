// SPDX-License-Identifier: MIT
// Files replaced whole or not at all: what SaveFile, Movefile, NameFile's copy, downloads,
// screenshots and new archives write through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/file.h"

namespace vondrel::platform {

// What a ReplacingFile may do at its target.
enum class Placement {
  // Replace a file whole; write it in place where it cannot be replaced; write a device or a
  // FIFO directly. What a save does.
  any,
  // Replace a regular file whole or make a new one, nothing else: an archive is grown in place
  // afterwards, so it must be a file of its own from the start.
  whole_file,
  // Make a new file under a name that must be free, never replacing anything (a link there
  // included): a file moved to another file system.
  new_name,
};

// Writes a file whole or not at all. The bytes go to a new temporary file in the target's folder,
// which commit() renames over the target once every write and the close have worked, so a reader
// sees either the old file or the whole new one, never a part. The same holds across a power cut
// or a crash of the system: the new file's data is flushed (fdatasync) before the rename and the
// folder (fsync) after it, so that once commit() has reported success the new file is on the
// disk under its name, and before that the disk holds the old file or the whole new one. A commit
// whose flush of the folder fails reports the failure with the target already replaced: only the
// durability is in doubt then. A write in place is flushed before commit() reports success. The
// temporary file is made with mode 0600, so no other user can open it while it is written, and gets
// its final permission bits (and, when running as root, its owner) just before the rename: the old
// file's, or 0666 less the umask for a new one. The old file's extended attributes go to the new
// one too, as far as the file system and the caller's rights allow (never a file capability, and
// not the ACL where set_mode gave other permission bits). Its name holds the writer's process id
// and it is locked while it is written, so a later write beside it removes it if its writer was
// killed (see posix/target.h); a kill -9 at any moment leaves the old target or the whole new one.
//
// A target that is a symbolic link is followed, so the file it names is replaced and the link
// kept, except where the kernel's fs.protected_symlinks rule would refuse it (kUntrustedLink). A
// folder is refused. So is, under the kernel's fs.protected_regular rule, a regular file in a
// sticky folder that others may write which belongs neither to the caller nor to the folder's
// owner (kForeignFile): another user may have made it there to be handed what is written, as
// the replacement keeps the old file's owner. With Placement::any a target that is neither a
// regular file nor missing (a character device such as /dev/null, a FIFO with a reader) is written
// directly, never replaced, and a FIFO without a reader fails at once. Also with Placement::any, an
// existing file that can be written but not replaced (its folder is not writable, or it is the
// folder owner's file in a sticky folder) is written in place: the new bytes are first written
// after the old ones, so a full disk fails while the old content is still whole, then moved to the
// start and the file cut to their size. That is the one way that is not whole or nothing: a crash
// during the move leaves a mix, and a crash before it the old content with new bytes after it.
//
// Destroying the object before commit() removes the temporary file (or cuts an in-place target
// back to its old size) and leaves the target as it was. Every failure is kept as an errno value
// for the caller's reason text; after the first one, further writes and the commit do nothing
// and fail.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string_view target, Placement placement = Placement::any);
  // A target already found: a name in an open folder (one opened for *at calls will do).
  ReplacingFile(Descriptor folder, std::string name, Placement placement);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // False once anything failed (opening included).
  bool ok() const { return error_ == 0; }
  // The errno of the first failure, or 0.
  int error() const { return error_; }

  bool write(std::string_view bytes);
  // Appends the rest of an open file's content, told to the watch as it goes (see CopyWatch).
  bool copy_from(const File& source, const CopyWatch& watch = {});
  // Gives the new file these permission bits instead of the old file's.
  void set_mode(unsigned mode) {
    mode_ = static_cast<int>(mode & 0777);
    mode_is_old_ = false;
  }
  // Gives the new file the source's access and write times and, when running as root, its owner,
  // as a move keeps them.
  void keep_times_and_owner_of(const File& source);
  // A second descriptor of the temporary file, for a writer that puts bytes at offsets itself (an
  // archive); after commit() it is the target's. Only with Placement::whole_file.
  Descriptor duplicate();
  // Closes the file and puts it in the target's place; true when the target now holds exactly
  // the bytes written. With Placement::new_name a name taken meanwhile fails it with EEXIST.
  bool commit();

 private:
  enum class Way { replace, in_place, direct };

  void open(std::string_view target);
  void open_found();
  void open_temporary();
  void open_in_place();
  void open_direct();
  void open_kernel_link();
  bool set_attributes();
  bool replace_target();
  int put_in_place();
  bool write_in_place_from(const Descriptor& staged);
  bool finish_in_place();
  bool sync_data();
  bool sync_folder();
  void fail(int error);
  void discard();

  Placement placement_;
  Way way_ = Way::replace;
  int error_ = 0;
  bool committed_ = false;
  Descriptor folder_;         // the target's folder, once its links are followed
  std::string name_;          // the target's name in it
  bool exists_ = false;       // whether the target existed
  Descriptor old_file_;       // the old target, O_PATH: its extended attributes go to the new one
  Descriptor fd_;             // the temporary file, or the target itself
  std::string temporary_;     // the temporary file's name while it exists
  uint64_t old_size_ = 0;     // in place: the old content's size, where the new bytes begin
  int mode_ = -1;             // permission bits for the new file; -1: those of a new file
  bool mode_is_old_ = false;  // mode_ is the old file's, whose ACL then goes with it
  bool keep_owner_ = false;
  unsigned owner_ = 0, group_ = 0;
  bool keep_times_ = false;
  int64_t times_[4] = {};  // access and write time as seconds and nanoseconds
};

}  // namespace vondrel::platform
