// SPDX-License-Identifier: MIT
// The pickers' arguments: a filter pattern reads into named filters that, written back as a
// pattern, read the same; a default file splits into a folder and a name that rebuild it.
#include <string>
#include <vector>

#include "desktop/dialogs_request.h"
#include "fuzz_support.h"

using namespace vondrel;
using fuzz::require;

namespace {

// Order counts, both of the filters and of the patterns within each, so a reading that only
// reorders them is a difference.
bool same(const std::vector<desktop::NamedFilter>& a, const std::vector<desktop::NamedFilter>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].globs != b[i].globs) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);

  const std::vector<desktop::NamedFilter> filters = desktop::parse_filter_pattern(bytes);
  // Each filter is written as its name, a bar, its patterns joined by semicolons, and a closing
  // bar that also parts it from the next name: "Images" with *.png and *.jpg gives
  // "Images|*.png;*.jpg|". With no filters the pattern stays empty and must read as none again.
  std::string pattern;
  for (const desktop::NamedFilter& f : filters) {
    require(!f.name.empty() && !f.globs.empty(), "a filter has a name and patterns");
    pattern += f.name + "|";
    for (std::size_t i = 0; i < f.globs.size(); ++i) {
      const std::string& glob = f.globs[i];
      // The empty test comes first because front() and back() need at least one character.
      require(!glob.empty() && glob.front() != ' ' && glob.back() != ' ', "patterns are trimmed");
      pattern += (i ? ";" : "") + glob;
    }
    pattern += "|";
  }
  require(same(desktop::parse_filter_pattern(pattern), filters), "written filters read the same");

  const desktop::StartingPoint start = desktop::split_default_file(bytes);
  // A name may be dropped, so the checks below accept an empty one beside the expected text.
  require(start.name.empty() || desktop::is_valid_file_name(start.name),
          "only a valid name is kept");
  const std::size_t slash = bytes.rfind('/');
  if (slash == std::string_view::npos) {
    require(start.folder.empty(), "no folder without a slash");
    require(start.name.empty() || start.name == bytes, "the whole text is the name");
  } else {
    // "/tmp/a.txt" gives "/tmp"; for "/a" the slash is at 0 and the text before it is empty, so
    // the root is expected instead.
    require((slash == 0 ? std::string("/") : std::string(bytes.substr(0, slash))) == start.folder,
            "the folder is the text before the last slash");
    require(start.name.empty() || start.name == bytes.substr(slash + 1), "the name follows it");
  }

  const std::string folder = desktop::folder_to_start_in(bytes);
  // Only trailing slashes go, all of them, and a root stays "/".
  const std::size_t kept = bytes.find_last_not_of('/');
  // With no other character, the first byte is expected: "///" gives "/" and an empty input stays
  // empty. For "/a//" kept is 1, giving "/a".
  require(kept == std::string_view::npos ? folder == bytes.substr(0, 1)
                                         : folder == bytes.substr(0, kept + 1),
          "only the trailing slashes go");
  const std::string result = desktop::folder_result(bytes);
  require(result.empty() == bytes.empty() && (result.empty() || result.back() == '/'),
          "a picked folder ends with a slash");
  return 0;
}
