// SPDX-License-Identifier: MIT
// The text work around the dialogs: default files, filter patterns, folder results, and the
// decoding of the library's bytes for display.
#include "desktop/dialogs_request.h"

#include <gtest/gtest.h>

namespace vondrel::desktop {
namespace {

// The split is at the last slash, and the folder survives even when the name is rejected:
// "a/b/c:d" gives "a/b" and an empty name. Bytes that are not valid UTF-8 pass through unchanged.
TEST(DialogRequest, DefaultFileSplitsIntoFolderAndValidName) {
  struct Case {
    const char* default_file;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/data/report.txt", "/data", "report.txt"},
      {"/data/", "/data", ""},
      {"report.txt", "", "report.txt"},
      {"/report.txt", "/", "report.txt"},
      {"/data/*.txt", "/data", ""},  // a wildcard is no file name
      {"/data/what?.txt", "/data", ""},
      {"a/b/c:d", "a/b", ""},
      {"tab\there", "", ""},
      {"C:\\data\\report.txt", "", ""},  // backslashes are not separators here, nor valid
      {"", "", ""},
      {"/data/Caf\xe9 \xc3\xa9.txt", "/data", "Caf\xe9 \xc3\xa9.txt"},
  };
  for (const Case& c : cases) {
    StartingPoint start = split_default_file(c.default_file);
    EXPECT_EQ(start.folder, c.folder) << c.default_file;
    EXPECT_EQ(start.name, c.name) << c.default_file;
  }
}

TEST(DialogRequest, PatternBecomesNamedFiltersInOrder) {
  using Filters = std::vector<NamedFilter>;
  // Flattens the filters into one string, each glob closed by a comma and each filter by a
  // semicolon, so a single comparison checks names, globs and their order.
  auto parsed = [](const char* pattern) {
    Filters out = parse_filter_pattern(pattern);
    std::string text;
    for (const NamedFilter& f : out) {
      text += f.name + "=";
      for (const std::string& g : f.globs) text += g + ",";
      text += ";";
    }
    return text;
  };
  EXPECT_EQ(parsed(""), "");
  EXPECT_EQ(parsed("Text files|*.txt"), "Text files=*.[tT][xX][tT],;");
  // "*.*" becomes "*", which also matches names without a dot.
  EXPECT_EQ(parsed("Text|*.txt|All|*.*"), "Text=*.[tT][xX][tT],;All=*,;");
  // Semicolons separate globs, the space after one is dropped, and bracket sets already present
  // are not expanded again.
  EXPECT_EQ(parsed("C sources|*.c; *.h|Images|*.[pP][nN][gG]"),
            "C sources=*.[cC],*.[hH],;Images=*.[pP][nN][gG],;");
  EXPECT_EQ(parsed("Text|*.txt||ignored|*.c"),
            "Text=*.[tT][xX][tT],;");  // an empty name ends the list
  // A last name with no pattern after it yields no filter.
  EXPECT_EQ(parsed("Text|*.txt|Dangling"), "Text=*.[tT][xX][tT],;");
  // A filter left with no globs is skipped, but parsing goes on, unlike after an empty name.
  EXPECT_EQ(parsed("Nothing| ; |Some|*"), "Some=*,;");
  EXPECT_EQ(parsed("Numbered|report-1?"), "Numbered=[rR][eE][pP][oO][rR][tT]-1?,;");
}

TEST(DialogRequest, FolderArgumentAndResult) {
  EXPECT_EQ(folder_to_start_in("/usr/share/"), "/usr/share");
  EXPECT_EQ(folder_to_start_in("/usr/share"), "/usr/share");
  // The root keeps its slash, since stripping it would leave an empty path.
  EXPECT_EQ(folder_to_start_in("/"), "/");
  EXPECT_EQ(folder_to_start_in(""), "");
  EXPECT_EQ(folder_result("/usr/share"), "/usr/share/");
  EXPECT_EQ(folder_result("/"), "/");
  // An empty result gets no slash, which would turn it into the root.
  EXPECT_EQ(folder_result(""), "");
}

}  // namespace
}  // namespace vondrel::desktop
