// SPDX-License-Identifier: MIT
#include "files/file_queries.h"

#include <cerrno>
#include <optional>
#include <string>

#include "base/call/last_error.h"
#include "base/desktop/notice.h"
#include "base/text/path_part.h"
#include "base/time/date_value.h"
#include "files/wildcard.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace vondrel::files {

namespace {

// The entry a path names (a link standing for its target), with "*" and "?" in its last part
// taken as wildcards: then the first name of the folder's listing that fits decides.
std::optional<platform::FileInfo> find_entry(std::string_view path) {
  if (path.empty()) return std::nullopt;
  path = without_trailing_slashes(path);
  std::size_t slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!has_wildcard(last)) return platform::file_info(path, true);

  std::string folder = slash == std::string_view::npos ? std::string(".")
                       : slash == 0                    ? std::string("/")
                                                       : std::string(path.substr(0, slash));
  std::optional<std::string> match;
  platform::list_folder(folder, [&](std::string_view name) {
    // Returning true goes on to the next name; false ends the listing at the first fit, so the
    // listing's order decides between several.
    if (!wildcard_match(last, name)) return true;
    match = std::string(name);
    return false;
  });
  if (!match) return std::nullopt;
  return platform::file_info(folder + "/" + *match, true);
}

int32_t local_date_value(int64_t seconds) {
  const std::optional<platform::LocalTime> local = platform::local_time(seconds);
  // A time that cannot be converted gives the same 0 as a missing entry.
  if (!local) return 0;
  return calendar::date_value(local->year, local->month, local->day, local->hour, local->minute,
                              local->second);
}

// Records why a path names no entry: the system's reason, ENOENT for an empty path or a wildcard
// that fits no name. Gives -1.
int32_t missing(std::string_view export_name, std::string_view path) {
  if (path.empty()) return base::fail(export_name, "no path", EINVAL);
  return base::fail(export_name, errno != 0 ? errno : ENOENT);
}

void append_folder(const std::optional<std::string>& folder, Output& out) {
  if (!folder || folder->empty()) return;
  out.append(*folder);
  // The root already ends in "/" and must not become "//".
  if (folder->back() != '/') out.push_back('/');
}

}  // namespace

int64_t file_size_query(std::string_view path) {
  std::optional<platform::FileInfo> entry = find_entry(path);
  if (!entry) return -1;
  if (entry->kind == platform::FileKind::folder) return -2;
  return entry->size;
}

// The codes -1 and -2 and a size of 0 all fail this one test, so a missing entry, a folder and an
// empty file give 0.
int32_t file_exists(std::string_view path) { return file_size_query(path) > 0 ? 1 : 0; }

double file_size(std::string_view path) {
  errno = 0;
  int64_t size = file_size_query(path);
  // FileExists asks the same question without failing: a missing file is its answer.
  if (size == -1) missing("GetFileSize", path);
  return static_cast<double>(size);
}

int32_t file_attribute(std::string_view path) {
  errno = 0;
  std::optional<platform::FileInfo> entry;
  if (!path.empty()) entry = platform::file_info(path, false);
  if (!entry) return missing("GetFileAttribute", path);
  constexpr int32_t kReadOnly = 0x01, kHidden = 0x02, kFolder = 0x10, kNormal = 0x80, kLink = 0x400;
  int32_t bits = 0;
  if (entry->kind == platform::FileKind::folder) bits |= kFolder;
  if (entry->kind == platform::FileKind::link) {
    bits |= kLink;
    std::optional<platform::FileInfo> target = platform::file_info(path, true);
    if (target && target->kind == platform::FileKind::folder) bits |= kFolder;
  }
  if (platform::write_denied(path)) bits |= kReadOnly;
  std::string_view name = without_trailing_slashes(path);
  name = name.substr(name.rfind('/') + 1);
  if (name.size() > 1 && name.front() == '.' && name != "..") bits |= kHidden;
  if (bits == 0 && entry->kind == platform::FileKind::regular) bits = kNormal;
  return bits;
}

void files_date(std::string_view path, int32_t which, Output& out) {
  int32_t value = 0;
  errno = 0;
  if (which < 1 || which > 3) {
    base::fail("GetFilesDate", "no date has that number (1 to 3)", EINVAL);
  } else if (std::optional<platform::FileInfo> entry = find_entry(path)) {
    int64_t stamp = which == 2   ? entry->access_time
                    : which == 3 ? entry->write_time
                                 : entry->birth_time.value_or(entry->change_time);
    value = local_date_value(stamp);
  } else {
    missing("GetFilesDate", path);
  }
  calendar::format_date("%yyyy:%mm:%dd", value, out);
}

void file_extension(std::string_view path, Output& out) { out.append(extension_part(path)); }

void extract_file_name(std::string_view path, Output& out) { out.append(file_part(path)); }

void current_dir(Output& out) {
  errno = 0;
  std::optional<std::string> folder = platform::current_folder();
  if (!folder) base::fail("GetCurDir", errno != 0 ? errno : ENOENT);
  append_folder(folder, out);
}

void temp_dir(Output& out) {
  std::string folder = "/tmp";
  if (std::string env = platform::environment_value("TMPDIR"); !env.empty()) {
    // Links are followed, so a TMPDIR that is a link to a folder is accepted; otherwise "/tmp"
    // stays.
    std::optional<platform::FileInfo> entry = platform::file_info(env, true);
    if (entry && entry->kind == platform::FileKind::folder) folder = env;
  }
  append_folder(platform::canonical_path(folder), out);
}

void home_directory(Output& out) {
  std::string env = platform::environment_value("HOME");
  if (env.starts_with('/')) {
    append_folder(env, out);
    return;
  }
  std::optional<std::string> home = platform::user_database_home();
  if (!home || home->empty())
    base::fail("HomeDirectory",
               "HOME is not an absolute path and the user's account entry names no home", ENOENT);
  append_folder(home, out);
}

double free_size(std::string_view path) {
  std::optional<uint64_t> bytes = platform::free_bytes(path.empty() ? std::string_view(".") : path);
  if (!bytes) {
    base::fail("FreeSize", errno != 0 ? errno : EIO);
    base::notice_box("", "Drive not ready!");
    return 0.0;
  }
  return static_cast<double>(*bytes / 1048576);
}

}  // namespace vondrel::files
