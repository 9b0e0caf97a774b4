#include "archive/growing_zip.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "archive/block_deflate.h"
#include "base/crc32.h"
#include "base/last_error.h"
#include "platform/clock.h"
#include "platform/file_system.h"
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

std::string because(std::string_view what, int error) {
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

}  // namespace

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

std::string GrowingZip::open_existing() {
  if (int e = platform::PositionedFile::open_for_update(path_, file_))
    return because("cannot open " + path_, e);
  uint64_t size = 0;
  int64_t modified = 0;
  uint32_t mode = 0;
  if (int e = file_.status(size, modified, mode)) return because("cannot read " + path_, e);
  auto read = [&](uint64_t at, std::size_t n, std::string& into) -> int {
    into.resize(n);
    std::size_t got = 0;
    int e = file_.read_at(at, into.data(), n, got);
    if (!e && got != n) e = EIO;
    return e;
  };
  const std::string not_zip = path_ + " is not a ZIP archive";
  if (size < kEndSize) return not_zip;
  // The end record is the last thing in the file but for a comment of up to 65535 bytes.
  std::size_t tail_size = static_cast<std::size_t>(std::min<uint64_t>(size, kEndSize + 0xFFFF));
  std::string tail;
  if (int e = read(size - tail_size, tail_size, tail)) return because("cannot read " + path_, e);
  std::size_t end_at = std::string::npos;
  for (std::size_t i = tail_size - kEndSize + 1; i-- > 0;) {
    if (get32(tail, i) == kEndOfDirectory && i + kEndSize + get16(tail, i + 20) == tail_size) {
      end_at = i;
      break;
    }
  }
  if (end_at == std::string::npos) return not_zip;
  uint64_t end_offset = size - tail_size + end_at;
  if (get16(tail, end_at + 4) != 0 || get16(tail, end_at + 6) != 0)
    return path_ + " spans several disks";
  uint64_t entries = get16(tail, end_at + 10);
  uint64_t directory_size = get32(tail, end_at + 12);
  uint64_t directory_offset = get32(tail, end_at + 16);
  comment_ = tail.substr(end_at + kEndSize);
  uint64_t directory_end = end_offset;
  if (end_offset >= kLocatorSize) {
    std::string locator;
    if (int e = read(end_offset - kLocatorSize, kLocatorSize, locator))
      return because("cannot read " + path_, e);
    if (get32(locator, 0) == kZip64Locator) {
      uint64_t record_at = get64(locator, 8);
      std::string record;
      if (record_at > end_offset || read(record_at, kZip64EndSize, record) != 0 ||
          get32(record, 0) != kZip64End)
        return path_ + " has a damaged Zip64 end record";
      entries = get64(record, 32);
      directory_size = get64(record, 40);
      directory_offset = get64(record, 48);
      directory_end = record_at;
    }
  }
  // Entries written right up to the directory, and the directory right up to the end records:
  // anything else (data put before the archive, say) would be overwritten or lost by growing.
  if (directory_offset > directory_end || directory_end - directory_offset != directory_size)
    return path_ + " is not a ZIP archive this library can grow";
  if (int e = read(directory_offset, static_cast<std::size_t>(directory_size), directory_))
    return because("cannot read " + path_, e);
  std::size_t at = 0;
  for (uint64_t i = 0; i < entries; ++i) {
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
  forced_zip64_ = directory_end != end_offset;
  entries_ = entries;
  data_end_ = directory_offset;
  file_end_ = size;
  return {};
}

std::string GrowingZip::add(std::string_view source, const std::string& name,
                            const AddOptions& options) {
  if (!broken_.empty()) return broken_;
  if (names_.count(name)) return "an entry named " + name + " is already in the archive";
  platform::PositionedFile input;
  const std::string source_text(source);
  if (int e = platform::PositionedFile::open_for_reading(source, input)) {
    if (e == EINVAL) return "cannot read " + source_text + ": not a regular file";
    return because("cannot read " + source_text, e);
  }
  uint64_t size = 0;
  int64_t modified = 0;
  uint32_t mode = 0;
  if (int e = input.status(size, modified, mode)) return because("cannot read " + source_text, e);

  // Writing on after the file was removed or replaced would put the entries where no one sees
  // them.
  if (file_.is_open() && !file_.is_at(path_)) {
    broken_ = path_ + " was removed or replaced since the archive was started";
    return broken_;
  }
  bool created = false;
  if (!file_.is_open()) {
    if (int e = platform::PositionedFile::create_new(path_, file_))
      return because("cannot create " + path_, e);
    created = true;
  }

  EntryFacts facts;
  facts.name = name;
  facts.offset = data_end_;
  facts.mode = mode;
  facts.force_zip64 = options.force_zip64;
  facts.zip64_local = options.force_zip64 || size >= kMax32;
  set_dos_time(facts, modified);

  std::string failure;
  int write_error = 0;
  bool touched = false;  // whether anything was written to the archive
  std::string local;
  std::unique_ptr<char[]> whole;
  std::string_view data;
  uint64_t entry_end = 0;

  if (size <= kWholeEntryLimit) {
    // Small entries: one read, one compression and one gathered write of the entry and the
    // directory after it.
    whole.reset(new char[std::max<uint64_t>(2 * size, 1)]);
    std::size_t got = 0;
    if (int e = input.read_at(0, whole.get(), size, got)) {
      failure = because("cannot read " + source_text, e);
    } else {
      std::string_view bytes(whole.get(), got);
      facts.size = got;
      facts.crc = checksum::crc32_update(0, bytes);
      std::size_t packed = got > 1 ? deflate_buffer(bytes, whole.get() + size, got - 1) : 0;
      if (packed > 0) {
        facts.method = kDeflated;
        data = std::string_view(whole.get() + size, packed);
      } else {
        data = bytes;
      }
      facts.compressed = data.size();
      local = local_header(facts);
      entry_end = data_end_ + local.size() + data.size();
    }
  } else {
    // Large entries: the local header first, the stream after it, then the header again with
    // the sizes and checksum now known.
    local = local_header(facts);
    uint64_t at = data_end_ + local.size();
    uint64_t read_at = 0;
    std::array<std::string_view, 1> header{local};
    touched = true;
    write_error = file_.write_at(data_end_, header);
    StreamResult r;
    if (!write_error) {
      r = deflate_stream(
          [&](char* to, std::size_t n, std::size_t& got) {
            int e = input.read_at(read_at, to, n, got);
            read_at += got;
            return e;
          },
          size,
          [&](std::string_view piece) {
            std::array<std::string_view, 1> p{piece};
            int e = file_.write_at(at, p);
            at += piece.size();
            file_end_ = std::max(file_end_, at);
            return e;
          },
          options.threads > 0 ? options.threads : platform::usable_processors());
      if (r.read_failed)
        failure = because("cannot read " + source_text, r.error);
      else
        write_error = r.error;
    }
    if (failure.empty() && !write_error) {
      facts.size = r.in_size;
      facts.crc = r.crc;
      facts.method = kDeflated;
      facts.compressed = r.out_size;
      if (r.out_size >= r.in_size) {
        // Deflate did not help: the bytes again, as they are.
        facts.method = kStored;
        facts.compressed = r.in_size;
        at = data_end_ + local.size();
        std::unique_ptr<char[]> buffer(new char[kDeflateBlock]);
        uint32_t crc = 0;
        for (uint64_t done = 0; done < r.in_size && !write_error && failure.empty();) {
          std::size_t got = 0;
          std::size_t want =
              static_cast<std::size_t>(std::min<uint64_t>(kDeflateBlock, r.in_size - done));
          if (int e = input.read_at(done, buffer.get(), want, got)) {
            failure = because("cannot read " + source_text, e);
          } else if (got < want) {
            failure = "cannot read " + source_text + ": the file shrank while it was read";
          } else {
            crc = checksum::crc32_update(crc, {buffer.get(), got});
            std::array<std::string_view, 1> p{std::string_view(buffer.get(), got)};
            write_error = file_.write_at(at, p);
            at += got;
            done += got;
          }
        }
        facts.crc = crc;
      }
      if (failure.empty() && !write_error) {
        local = local_header(facts);
        std::array<std::string_view, 1> h{local};
        write_error = file_.write_at(data_end_, h);
      }
      entry_end = at;
    }
    local.clear();  // written already
  }

  if (failure.empty() && !write_error) {
    std::string record = central_record(facts);
    bool force = forced_zip64_ || options.force_zip64;
    std::string end =
        end_records(entry_end, directory_.size() + record.size(), entries_ + 1, force);
    std::array<std::string_view, 5> pieces{local, data, directory_, record, end};
    touched = true;
    // A small entry goes out with the directory; a large one is on disk already.
    write_error = file_.write_at(entry_end - local.size() - data.size(), pieces);
    uint64_t new_end = entry_end + directory_.size() + record.size() + end.size();
    if (!write_error && file_end_ > new_end) write_error = file_.truncate(new_end);
    if (!write_error) {
      file_end_ = new_end;
      directory_ += record;
      names_.insert(name);
      ++entries_;
      data_end_ = entry_end;
      forced_zip64_ = force;
      return {};
    }
  }
  file_end_ = std::max(file_end_, entry_end);
  if (write_error) failure = because("cannot write " + path_, write_error);
  if (created) {
    // The archive had no entry and no file before this call: leave none.
    file_.close();
    platform::remove_file(path_);
    return failure;
  }
  if (!touched) return failure;
  std::string kept = restore();
  return kept.empty() ? failure : failure + "; " + kept;
}

std::string GrowingZip::restore() {
  std::string end = end_records(data_end_, directory_.size(), entries_, forced_zip64_);
  std::array<std::string_view, 2> pieces{directory_, end};
  int e = file_.truncate(data_end_);
  if (!e) e = file_.write_at(data_end_, pieces);
  if (!e) {
    file_end_ = data_end_ + directory_.size() + end.size();
    return {};
  }
  broken_ = because("the archive could not be put back after a failed write", e);
  return broken_;
}

std::string GrowingZip::close() {
  if (int e = file_.close()) return because("cannot close " + path_, e);
  return {};
}

}  // namespace vondrel::archive
