// SPDX-License-Identifier: MIT
#include "archive/growing_zip.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "archive/block_deflate.h"
#include "archive/failure_code.h"
#include "base/call/last_error.h"
#include "base/encoding/crc32.h"
#include "platform/clock.h"
#include "platform/system_info.h"

namespace vondrel::archive {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZip64End = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kUtf8Name = 0x0800;
// Made by Unix, format 6.3, so that readers take the external attributes as a Unix mode.
constexpr uint16_t kMadeBy = (3 << 8) | 63;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
// Entries up to this size are read, compressed and written in one piece on the calling thread;
// larger ones go through the block compressor.
constexpr uint64_t kWholeEntryLimit = uint64_t{1} << 20;

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint16_t get16(std::string_view s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               (static_cast<unsigned char>(s[at + 1]) << 8));
}
uint32_t get32(std::string_view s, std::size_t at) {
  return get16(s, at) | (static_cast<uint32_t>(get16(s, at + 2)) << 16);
}
uint64_t get64(std::string_view s, std::size_t at) {
  return get32(s, at) | (static_cast<uint64_t>(get32(s, at + 4)) << 32);
}

uint32_t clamp32(uint64_t v, bool force) { return force || v >= kMax32 ? kMax32 : uint32_t(v); }

// A reason with the system's own, whose errno goes with it to the export.
std::string because(std::string_view what, int error) {
  note_failure_code(error);
  return std::string(what) + ": " + base::error_text(error);
}

// What one entry's records say about it.
struct EntryFacts {
  std::string_view name;
  uint16_t method = kStored;
  uint32_t crc = 0;
  uint64_t compressed = 0;
  uint64_t size = 0;
  uint64_t offset = 0;  // of the local header
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t mode = 0644;
  bool zip64_local = false;  // the local header carries the 64-bit sizes
  bool force_zip64 = false;
};

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

uint16_t flags_for(const EntryFacts& e) { return ascii(e.name) ? 0 : kUtf8Name; }

uint16_t version_needed(const EntryFacts& e, bool zip64) {
  if (zip64) return 45;
  return e.method == kDeflated ? 20 : 10;
}

// The local time of a file's modification, as the DOS date and time fields hold it (from 1980,
// in two-second steps).
void set_dos_time(EntryFacts& e, int64_t modified) {
  std::optional<platform::LocalTime> local = platform::local_time(modified);
  if (!local || local->year < 1980) {
    e.dos_date = (1 << 5) | 1;  // 1980-01-01
    e.dos_time = 0;
    return;
  }
  const int year = std::min(local->year, 2107);
  e.dos_date = static_cast<uint16_t>(((year - 1980) << 9) | (local->month << 5) | local->day);
  e.dos_time =
      static_cast<uint16_t>((local->hour << 11) | (local->minute << 5) | (local->second / 2));
}

std::string local_header(const EntryFacts& e) {
  std::string h;
  h.reserve(kLocalSize + e.name.size() + 20);
  put32(h, kLocalHeader);
  put16(h, version_needed(e, e.zip64_local));
  put16(h, flags_for(e));
  put16(h, e.method);
  put16(h, e.dos_time);
  put16(h, e.dos_date);
  put32(h, e.crc);
  put32(h, e.zip64_local ? kMax32 : static_cast<uint32_t>(e.compressed));
  put32(h, e.zip64_local ? kMax32 : static_cast<uint32_t>(e.size));
  put16(h, static_cast<uint16_t>(e.name.size()));
  put16(h, e.zip64_local ? 20 : 0);
  h.append(e.name);
  if (e.zip64_local) {
    put16(h, kZip64Extra);
    put16(h, 16);
    put64(h, e.size);
    put64(h, e.compressed);
  }
  return h;
}

std::string central_record(const EntryFacts& e) {
  bool big_size = e.force_zip64 || e.size >= kMax32;
  bool big_compressed = e.force_zip64 || e.compressed >= kMax32;
  bool big_offset = e.force_zip64 || e.offset >= kMax32;
  uint16_t extra = static_cast<uint16_t>(8 * (big_size + big_compressed + big_offset));
  bool zip64 = extra > 0;
  std::string r;
  r.reserve(kCentralSize + e.name.size() + 4 + extra);
  put32(r, kCentralHeader);
  put16(r, kMadeBy);
  put16(r, version_needed(e, zip64 || e.zip64_local));
  put16(r, flags_for(e));
  put16(r, e.method);
  put16(r, e.dos_time);
  put16(r, e.dos_date);
  put32(r, e.crc);
  put32(r, big_compressed ? kMax32 : static_cast<uint32_t>(e.compressed));
  put32(r, big_size ? kMax32 : static_cast<uint32_t>(e.size));
  put16(r, static_cast<uint16_t>(e.name.size()));
  put16(r, zip64 ? static_cast<uint16_t>(4 + extra) : 0);
  put16(r, 0);  // comment
  put16(r, 0);  // disk
  put16(r, 0);  // internal attributes
  put32(r, (0100000u | (e.mode & 07777)) << 16);
  put32(r, big_offset ? kMax32 : static_cast<uint32_t>(e.offset));
  r.append(e.name);
  if (zip64) {
    // Only the fields set to their maximum above, in this order.
    put16(r, kZip64Extra);
    put16(r, extra);
    if (big_size) put64(r, e.size);
    if (big_compressed) put64(r, e.compressed);
    if (big_offset) put64(r, e.offset);
  }
  return r;
}

// Where an archive's directory is, as its end records tell.
struct DirectoryPlace {
  uint64_t entries = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t end = 0;  // where the end records begin
  bool zip64 = false;
  std::string comment;
};

// Reads n bytes at an offset; 0 or the errno (EIO when the file is shorter).
int read_exactly(const platform::PositionedFile& file, uint64_t at, std::size_t n,
                 std::string& into) {
  into.resize(n);
  std::size_t got = 0;
  int e = file.read_at(at, into.data(), n, got);
  return e != 0 ? e : got != n ? EIO : 0;
}

// The bytes of a source that reports no size (a file of /proc, say), read to its end as
// LoadFile reads it; 0 or the errno.
int read_to_end(const platform::PositionedFile& file, std::string& bytes) {
  constexpr std::size_t kStep = 64 * 1024;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kStep);
    std::size_t got = 0;
    const int e = file.read_at(at, bytes.data() + at, kStep, got);
    bytes.resize(at + got);
    if (e != 0 || got == 0) return e;
  }
}

// Finds the end records at the end of an archive of `size` bytes.
Failure find_directory(const platform::PositionedFile& file, const std::string& path, uint64_t size,
                       DirectoryPlace& place) {
  const std::string not_zip = path + " is not a ZIP archive";
  if (size < kEndSize) return not_zip;
  // The end record is the last thing in the file but for a comment of up to 65535 bytes.
  std::size_t tail_size = static_cast<std::size_t>(std::min<uint64_t>(size, kEndSize + 0xFFFF));
  std::string tail;
  if (int e = read_exactly(file, size - tail_size, tail_size, tail))
    return because("cannot read " + path, e);
  std::size_t end_at = std::string::npos;
  for (std::size_t i = tail_size - kEndSize + 1; i-- > 0;) {
    if (get32(tail, i) == kEndOfDirectory && i + kEndSize + get16(tail, i + 20) == tail_size) {
      end_at = i;
      break;
    }
  }
  if (end_at == std::string::npos) return not_zip;
  const uint64_t end_offset = size - tail_size + end_at;
  if (get16(tail, end_at + 4) != 0 || get16(tail, end_at + 6) != 0)
    return path + " spans several disks";
  place.entries = get16(tail, end_at + 10);
  place.size = get32(tail, end_at + 12);
  place.offset = get32(tail, end_at + 16);
  place.comment = tail.substr(end_at + kEndSize);
  place.end = end_offset;
  if (end_offset < kLocatorSize) return std::nullopt;
  std::string locator;
  if (int e = read_exactly(file, end_offset - kLocatorSize, kLocatorSize, locator))
    return because("cannot read " + path, e);
  if (get32(locator, 0) != kZip64Locator) return std::nullopt;
  uint64_t record_at = get64(locator, 8);
  std::string record;
  if (record_at > end_offset || read_exactly(file, record_at, kZip64EndSize, record) != 0 ||
      get32(record, 0) != kZip64End)
    return path + " has a damaged Zip64 end record";
  place.entries = get64(record, 32);
  place.size = get64(record, 40);
  place.offset = get64(record, 48);
  place.end = record_at;
  place.zip64 = true;
  return std::nullopt;
}

}  // namespace

// The source file of an addition, open for reading.
struct GrowingZip::Source {
  std::string path;
  platform::PositionedFile file;
  uint64_t size = 0;
  int64_t modified = 0;
  uint32_t mode = 0;

  Failure open(std::string_view source) {
    path = std::string(source);
    if (int e = platform::PositionedFile::open_for_reading(source, file)) {
      if (e == EINVAL) return "cannot read " + path + ": not a regular file";
      return cannot_read(e);
    }
    if (int e = file.status(size, modified, mode)) return cannot_read(e);
    return std::nullopt;
  }
  std::string cannot_read(int error) const { return because("cannot read " + path, error); }
};

// An entry being added: its records, and the bytes still to be written with the directory (a
// small entry's; a streamed one is on disk already).
struct GrowingZip::Entry {
  EntryFacts facts;
  std::string local;
  std::unique_ptr<char[]> buffer;
  std::string_view data;
  uint64_t end = 0;      // where the entry ends and the directory will begin
  bool touched = false;  // whether anything of it was written to the archive
};

std::string GrowingZip::end_records(uint64_t directory_offset, uint64_t directory_size,
                                    uint64_t entries, bool force_zip64) const {
  bool zip64 =
      force_zip64 || entries >= kMax16 || directory_size >= kMax32 || directory_offset >= kMax32;
  std::string out;
  if (zip64) {
    uint64_t record_at = directory_offset + directory_size;
    put32(out, kZip64End);
    put64(out, kZip64EndSize - 12);
    put16(out, kMadeBy);
    put16(out, 45);
    put32(out, 0);  // this disk
    put32(out, 0);  // the disk the directory starts on
    put64(out, entries);
    put64(out, entries);
    put64(out, directory_size);
    put64(out, directory_offset);
    put32(out, kZip64Locator);
    put32(out, 0);
    put64(out, record_at);
    put32(out, 1);  // disks in all
  }
  put32(out, kEndOfDirectory);
  put16(out, 0);
  put16(out, 0);
  uint16_t count = zip64 && (force_zip64 || entries >= kMax16) ? kMax16 : uint16_t(entries);
  put16(out, count);
  put16(out, count);
  put32(out, clamp32(directory_size, force_zip64));
  put32(out, clamp32(directory_offset, force_zip64));
  put16(out, static_cast<uint16_t>(comment_.size()));
  out.append(comment_);
  return out;
}

Failure GrowingZip::open_existing() {
  if (int e = platform::PositionedFile::open_for_update(path_, file_))
    return because("cannot open " + path_, e);
  uint64_t size = 0;
  int64_t modified = 0;
  uint32_t mode = 0;
  if (int e = file_.status(size, modified, mode)) return because("cannot read " + path_, e);
  DirectoryPlace place;
  if (Failure why = find_directory(file_, path_, size, place)) return why;
  // Entries written right up to the directory, and the directory right up to the end records:
  // anything else (data put before the archive, say) would be overwritten or lost by growing.
  if (place.offset > place.end || place.end - place.offset != place.size)
    return path_ + " is not a ZIP archive this library can grow";
  if (int e = read_exactly(file_, place.offset, static_cast<std::size_t>(place.size), directory_))
    return because("cannot read " + path_, e);
  std::size_t at = 0;
  for (uint64_t i = 0; i < place.entries; ++i) {
    if (at + kCentralSize > directory_.size() || get32(directory_, at) != kCentralHeader)
      return path_ + " has a damaged central directory";
    std::size_t name_size = get16(directory_, at + 28);
    std::size_t record_size =
        kCentralSize + name_size + get16(directory_, at + 30) + get16(directory_, at + 32);
    if (at + record_size > directory_.size()) return path_ + " has a damaged central directory";
    names_.insert(directory_.substr(at + kCentralSize, name_size));
    at += record_size;
  }
  if (at != directory_.size()) return path_ + " has a damaged central directory";
  comment_ = std::move(place.comment);
  forced_zip64_ = place.zip64;
  entries_ = place.entries;
  data_end_ = place.offset;
  file_end_ = size;
  return std::nullopt;
}

Failure GrowingZip::add(std::string_view source, const std::string& name,
                        const AddOptions& options) {
  if (!broken_.empty()) return broken_;
  if (names_.count(name)) return "an entry named " + name + " is already in the archive";
  Source input;
  if (Failure why = input.open(source)) return why;
  // Writing on after the file was removed or replaced would put the entries where no one sees
  // them.
  if (file_.is_open() && !file_.is_at(path_)) {
    broken_ = path_ + " was removed or replaced since the archive was started";
    return broken_;
  }
  // The first entry goes to a new file, which takes the path's place once it is written.
  std::optional<platform::ReplacingFile> fresh;
  if (!file_.is_open()) {
    fresh.emplace(path_, platform::Placement::whole_file);
    if (fresh->ok()) file_ = platform::PositionedFile(fresh->duplicate());
    if (!file_.is_open())
      return because("cannot create " + path_, fresh->ok() ? errno : fresh->error());
  }

  Entry entry;
  EntryFacts& facts = entry.facts;
  facts.name = name;
  facts.offset = data_end_;
  facts.mode = input.mode;
  facts.force_zip64 = options.force_zip64;
  facts.zip64_local = options.force_zip64 || input.size >= kMax32;
  set_dos_time(facts, input.modified);
  // The source's bytes as they are read. The last report comes before the entry is published, so
  // a cancel then still leaves the archive as it was.
  base::Progress progress;
  Failure failure;
  if (!progress.start(input.size > 0 ? static_cast<int64_t>(input.size) : -1))
    failure = std::string(base::kCancelledReason);
  else if (input.size <= kWholeEntryLimit)
    failure = read_small(input, entry, progress);
  else
    failure = write_streamed(input, entry, options.threads, progress);
  if (!failure && !progress.finish()) failure = std::string(base::kCancelledReason);
  if (!failure)
    failure = publish(entry, forced_zip64_ || options.force_zip64, fresh ? &*fresh : nullptr);
  if (!failure) {
    names_.insert(name);
    return std::nullopt;
  }
  if (fresh) {
    // The path keeps what it held: the new file goes with `fresh`.
    file_.close();
    file_end_ = 0;
    return failure;
  }
  file_end_ = std::max(file_end_, entry.end);
  if (!entry.touched) return failure;
  Failure kept = restore();
  return kept ? *failure + "; " + *kept : failure;
}

// Small entries: one read and one compression here; the entry goes out with the directory in one
// gathered write.
Failure GrowingZip::read_small(Source& source, Entry& entry, base::Progress& progress) {
  EntryFacts& facts = entry.facts;
  uint64_t size = source.size;
  // A size of 0 may be a file that holds bytes all the same, whose size only its reading tells.
  std::string unsized;
  if (size == 0) {
    if (int e = read_to_end(source.file, unsized)) return source.cannot_read(e);
    size = unsized.size();
    if (size >= kMax32) facts.zip64_local = true;
  }
  entry.buffer.reset(new char[std::max<uint64_t>(2 * size, 1)]);
  std::size_t got = 0;
  if (source.size == 0) {
    if (size > 0) std::memcpy(entry.buffer.get(), unsized.data(), size);
    got = static_cast<std::size_t>(size);
  } else if (int e = source.file.read_at(0, entry.buffer.get(), size, got)) {
    return source.cannot_read(e);
  }
  if (!progress.add(static_cast<int64_t>(got))) return std::string(base::kCancelledReason);
  std::string_view bytes(entry.buffer.get(), got);
  facts.size = got;
  facts.crc = checksum::crc32_update(0, bytes);
  std::size_t packed = got > 1 ? deflate_buffer(bytes, entry.buffer.get() + size, got - 1) : 0;
  if (packed > 0) {
    facts.method = kDeflated;
    entry.data = std::string_view(entry.buffer.get() + size, packed);
  } else {
    entry.data = bytes;
  }
  facts.compressed = entry.data.size();
  entry.local = local_header(facts);
  entry.end = data_end_ + entry.local.size() + entry.data.size();
  return std::nullopt;
}

// Large entries: the local header first, the stream after it, then the header again with the
// sizes and checksum now known.
Failure GrowingZip::write_streamed(Source& source, Entry& entry, int threads,
                                   base::Progress& progress) {
  EntryFacts& facts = entry.facts;
  std::string local = local_header(facts);
  const uint64_t data_at = data_end_ + local.size();
  uint64_t at = data_at;
  uint64_t read_at = 0;
  entry.touched = true;
  std::array<std::string_view, 1> header{local};
  if (int e = file_.write_at(data_end_, header)) return because("cannot write " + path_, e);
  StreamResult r = deflate_stream(
      [&](char* to, std::size_t n, std::size_t& got) {
        int e = source.file.read_at(read_at, to, n, got);
        read_at += got;
        if (e == 0 && !progress.add(static_cast<int64_t>(got))) return ECANCELED;
        return e;
      },
      source.size,
      [&](std::string_view piece) {
        std::array<std::string_view, 1> p{piece};
        int e = file_.write_at(at, p);
        at += piece.size();
        file_end_ = std::max(file_end_, at);
        return e;
      },
      threads > 0 ? threads : platform::usable_processors());
  entry.end = at;
  if (progress.cancelled()) return std::string(base::kCancelledReason);
  if (r.read_failed) return source.cannot_read(r.error);
  if (r.error) return because("cannot write " + path_, r.error);
  facts.size = r.in_size;
  facts.crc = r.crc;
  facts.method = kDeflated;
  facts.compressed = r.out_size;
  if (r.out_size >= r.in_size) {
    if (Failure why = write_stored(source, entry, r.in_size, progress)) return why;
    entry.end = data_at + r.in_size;
  }
  local = local_header(facts);
  header = {local};
  if (int e = file_.write_at(data_end_, header)) return because("cannot write " + path_, e);
  return std::nullopt;
}

// Deflate did not help: the bytes again, as they are, over what deflate wrote.
Failure GrowingZip::write_stored(Source& source, Entry& entry, uint64_t size,
                                 base::Progress& progress) {
  EntryFacts& facts = entry.facts;
  facts.method = kStored;
  facts.compressed = size;
  uint64_t at = data_end_ + local_header(facts).size();
  std::unique_ptr<char[]> buffer(new char[kDeflateBlock]);
  uint32_t crc = 0;
  for (uint64_t done = 0; done < size;) {
    std::size_t got = 0;
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kDeflateBlock, size - done));
    if (int e = source.file.read_at(done, buffer.get(), want, got)) return source.cannot_read(e);
    if (got < want) return "cannot read " + source.path + ": the file shrank while it was read";
    // The bytes were counted when they were read for deflate: this second pass counts nothing,
    // but the function still hears of it and may cancel it.
    if (!progress.add(0)) return std::string(base::kCancelledReason);
    crc = checksum::crc32_update(crc, {buffer.get(), got});
    std::array<std::string_view, 1> p{std::string_view(buffer.get(), got)};
    if (int e = file_.write_at(at, p)) return because("cannot write " + path_, e);
    file_end_ = std::max(file_end_, at + got);
    at += got;
    done += got;
  }
  facts.crc = crc;
  return std::nullopt;
}

// Writes what is left of the entry, the directory with its new record and the end records, and
// takes the entry into the archive's state. A new archive's file is put in the path's place here.
Failure GrowingZip::publish(Entry& entry, bool force_zip64, platform::ReplacingFile* fresh) {
  std::string record = central_record(entry.facts);
  std::string end =
      end_records(entry.end, directory_.size() + record.size(), entries_ + 1, force_zip64);
  std::array<std::string_view, 5> pieces{entry.local, entry.data, directory_, record, end};
  entry.touched = true;
  // A small entry goes out with the directory; a large one is on disk already.
  const uint64_t start = entry.end - entry.local.size() - entry.data.size();
  if (int e = file_.write_at(start, pieces)) return because("cannot write " + path_, e);
  const uint64_t new_end = entry.end + directory_.size() + record.size() + end.size();
  if (file_end_ > new_end) {
    if (int e = file_.truncate(new_end)) return because("cannot write " + path_, e);
  }
  // A new archive is flushed by its commit; a grown one here, so that an addition that has
  // returned survives a power cut.
  if (fresh && !fresh->commit()) return because("cannot write " + path_, fresh->error());
  if (!fresh) {
    if (int e = file_.sync()) return because("cannot write " + path_, e);
  }
  file_end_ = new_end;
  directory_ += record;
  ++entries_;
  data_end_ = entry.end;
  forced_zip64_ = force_zip64;
  return std::nullopt;
}

Failure GrowingZip::restore() {
  std::string end = end_records(data_end_, directory_.size(), entries_, forced_zip64_);
  std::array<std::string_view, 2> pieces{directory_, end};
  int e = file_.truncate(data_end_);
  if (!e) e = file_.write_at(data_end_, pieces);
  if (!e) {
    file_end_ = data_end_ + directory_.size() + end.size();
    return std::nullopt;
  }
  broken_ = because("the archive could not be put back after a failed write", e);
  return broken_;
}

Failure GrowingZip::close() {
  if (int e = file_.close()) return because("cannot close " + path_, e);
  return std::nullopt;
}

}  // namespace vondrel::archive
