// SPDX-License-Identifier: MIT
#include "desktop/dialogs_request.h"

#include "base/text/ascii.h"
#include "base/text/path_part.h"
#include "base/text/text_primitives.h"

namespace vondrel::desktop {

namespace {

// "*.txt" becomes "*.[tT][xX][tT]"; a pattern with brackets of its own is left alone.
std::string either_case(std::string_view glob) {
  // Expanding inside a bracket set would nest the sets: "[ab].c" would turn into
  // "[[aA][bB]].[cC]", which no longer means one letter of two.
  if (glob.find('[') != std::string_view::npos) return std::string(glob);
  std::string out;
  for (char c : glob) {
    if (text::is_ascii_letter(c)) {
      out += '[';
      out += text::ascii_lower(c);
      out += text::ascii_upper(c);
      out += ']';
    } else {
      // Digits, wildcards and the bytes of multi-byte characters go through unchanged.
      out += c;
    }
  }
  return out;
}

// Keeps empty parts, so n separators give n + 1 parts: "a||b" gives "a", "" and "b". The parts are
// views into the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

bool is_valid_file_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // control characters and refuse every accented name.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("\"\\/:*?<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

StartingPoint split_default_file(std::string_view default_file) {
  StartingPoint start;
  std::string_view name = default_file;
  std::size_t slash = default_file.rfind('/');
  if (slash != std::string_view::npos) {
    // "/home/a.txt" has its last slash at 5 and gives "/home"; "/a.txt" has it at 0, where the
    // substring would be empty and lose the root.
    start.folder = slash == 0 ? "/" : std::string(default_file.substr(0, slash));
    name = default_file.substr(slash + 1);
  }
  // An invalid or empty name is dropped alone: "/home/" still gives the folder "/home".
  if (is_valid_file_name(name)) start.name = name;
  return start;
}

std::vector<NamedFilter> parse_filter_pattern(std::string_view pattern) {
  std::vector<NamedFilter> filters;
  if (pattern.empty()) return filters;
  std::vector<std::string_view> fields = split(pattern, '|');
  // Fields are taken in pairs, so a last description with no pattern field is ignored: "A|*.a|B"
  // has three fields and gives one filter.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    if (fields[i].empty()) break;
    NamedFilter filter{std::string(fields[i]), {}};
    for (std::string_view glob : split(fields[i + 1], ';')) {
      glob = text::trim_spaces(glob);
      if (glob.empty()) continue;
      // Taken literally, "*.*" would ask for a dot and hide names such as "Makefile".
      filter.globs.push_back(glob == "*.*" ? std::string("*") : either_case(glob));
    }
    if (!filter.globs.empty()) filters.push_back(std::move(filter));
  }
  return filters;
}

std::string folder_to_start_in(std::string_view folder) {
  return std::string(files::without_trailing_slashes(folder));
}

std::string folder_result(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace vondrel::desktop
