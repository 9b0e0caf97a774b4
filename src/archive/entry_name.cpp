// SPDX-License-Identifier: MIT
#include "archive/entry_name.h"

#include <algorithm>

#include "base/text/ascii.h"

namespace vondrel::archive {

namespace {

bool starts_with_drive(std::string_view s) {
  return s.size() >= 2 && text::is_ascii_letter(s[0]) && s[1] == ':';
}

// Why one part of a stored name is refused, or nothing.
Failure refusal_of_part(std::string_view part) {
  if (part.empty()) return "entry name has an empty part";
  // Windows drops the dots and spaces a part ends in, so there ".. " and "... " stand for ".."
  // and ". " for ".": a part of dots and spaces alone is refused as the part it stands for.
  if (part.find_first_not_of(". ") == std::string_view::npos &&
      part.find('.') != std::string_view::npos) {
    if (std::count(part.begin(), part.end(), '.') >= 2) return "entry name has a '..' part";
    return "entry name has a '.' part";
  }
  // A reader on Windows would take "C:" as a drive (or "C:x" as a stream of a file).
  if (starts_with_drive(part)) return "entry name has a drive part";
  return std::nullopt;
}

}  // namespace

Failure entry_name_for(std::string_view name, std::string& stored) {
  stored.assign(name);
  std::replace(stored.begin(), stored.end(), '\\', '/');
  // "\\?\C:\x" and "\\.\COM1" name a long path or a device on Windows, never a file in the
  // folder an archive is extracted into.
  if (stored.starts_with("//?/") || stored.starts_with("//./"))
    return "entry name has a Windows device or long-path prefix";
  std::size_t start = starts_with_drive(stored) ? 2 : 0;
  while (start < stored.size() && stored[start] == '/') ++start;
  stored.erase(0, start);

  if (stored.empty()) return "entry name is empty";
  if (stored.back() == '/') return "entry name ends in '/'";
  // Names are the length field's 16 bits at most.
  if (stored.size() > 0xFFFF) return "entry name is longer than 65535 bytes";
  // Line breaks and other control bytes make a listing show a name that is not there.
  if (text::has_control_byte(stored)) return "entry name has a control character";
  for (std::size_t part = 0; part <= stored.size();) {
    std::size_t end = std::min(stored.find('/', part), stored.size());
    if (Failure why = refusal_of_part({stored.data() + part, end - part})) return why;
    part = end + 1;
  }
  return std::nullopt;
}

}  // namespace vondrel::archive
