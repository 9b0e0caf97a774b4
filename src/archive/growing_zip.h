// SPDX-License-Identifier: MIT
// A ZIP archive that grows in place, one entry at a time.
//
// The first entry is written to a new file that then replaces whatever the path held, whole or
// not at all (platform::ReplacingFile), so an old file stays until an addition has worked. The
// archive's central directory is kept in memory. Each later addition writes the new entry where
// the directory began, then the directory with the new record and the end records after it, so
// an addition costs its own data and the directory, never the rest of the archive. When any of
// those writes fails (a full disk), the file is cut back to where the directory began and the
// previous directory is written again: the archive is left exactly as complete as it was. A crash
// in the middle of a later addition (kill -9) can leave the archive's end records overwritten,
// as with any writer that grows an archive in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/call/progress.h"
#include "platform/positioned_file.h"
#include "platform/replacing_file.h"

namespace vondrel::archive {

// Why an operation did not work; no value when it did.
using Failure = std::optional<std::string>;

struct AddOptions {
  // Write the Zip64 fields even where the sizes and offsets fit the plain ones.
  bool force_zip64 = false;
  // Threads for large entries; 0 means one per processor the caller may run on.
  int threads = 0;
};

class GrowingZip {
 public:
  // An archive to be written at the path with its first entry, replacing what the path held
  // then.
  explicit GrowingZip(std::string path) : path_(std::move(path)) {}
  GrowingZip(GrowingZip&&) = default;
  GrowingZip& operator=(GrowingZip&&) = default;

  // Opens an archive already on disk, written by this or any other ZIP writer, to grow it.
  Failure open_existing();

  // Adds the regular file's bytes under `name` (already in its stored form; see entry_name.h).
  // Deflated, or stored when deflate does not make the bytes smaller. The bytes read are reported
  // to the calling thread's progress function, which may cancel the addition. After a failure
  // (a cancel included) the archive on disk is as it was before the call.
  Failure add(std::string_view source, const std::string& name, const AddOptions& options);

  // Closes the file.
  Failure close();

  uint64_t entries() const { return entries_; }
  const std::string& path() const { return path_; }

 private:
  struct Source;
  struct Entry;

  std::string end_records(uint64_t directory_offset, uint64_t directory_size, uint64_t entries,
                          bool force_zip64) const;
  Failure read_small(Source& source, Entry& entry, base::Progress& progress);
  Failure write_streamed(Source& source, Entry& entry, int threads, base::Progress& progress);
  Failure write_stored(Source& source, Entry& entry, uint64_t size, base::Progress& progress);
  Failure publish(Entry& entry, bool force_zip64, platform::ReplacingFile* fresh);
  Failure restore();

  std::string path_;
  platform::PositionedFile file_;
  std::string directory_;  // the central directory's records, as on disk
  std::string comment_;    // the archive comment of an archive opened from disk
  uint64_t entries_ = 0;
  uint64_t data_end_ = 0;      // where the central directory begins
  uint64_t file_end_ = 0;      // the furthest byte written
  bool forced_zip64_ = false;  // an entry asked for Zip64 records: keep them in the end records
  std::unordered_set<std::string> names_;
  std::string broken_;  // why further additions are refused, when a restore failed
};

}  // namespace vondrel::archive
