// The text work around the dialogs: default files, filter patterns, folder results, and the
// decoding of the library's bytes for display.
#include <gtest/gtest.h>

#include "desktop/dialogs_request.h"
#include "desktop/gtk/display_text.h"

namespace vondrel::desktop {
namespace {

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
  EXPECT_EQ(parsed("Text|*.txt|All|*.*"), "Text=*.[tT][xX][tT],;All=*,;");
  EXPECT_EQ(parsed("C sources|*.c; *.h|Images|*.[pP][nN][gG]"),
            "C sources=*.[cC],*.[hH],;Images=*.[pP][nN][gG],;");
  EXPECT_EQ(parsed("Text|*.txt||ignored|*.c"), "Text=*.[tT][xX][tT],;");  // an empty name ends the list
  EXPECT_EQ(parsed("Text|*.txt|Dangling"), "Text=*.[tT][xX][tT],;");
  EXPECT_EQ(parsed("Nothing| ; |Some|*"), "Some=*,;");
  EXPECT_EQ(parsed("Numbered|report-1?"), "Numbered=[rR][eE][pP][oO][rR][tT]-1?,;");
}

TEST(DialogRequest, FolderArgumentAndResult) {
  EXPECT_EQ(folder_to_start_in("/usr/share/"), "/usr/share");
  EXPECT_EQ(folder_to_start_in("/usr/share"), "/usr/share");
  EXPECT_EQ(folder_to_start_in("/"), "/");
  EXPECT_EQ(folder_to_start_in(""), "");
  EXPECT_EQ(folder_result("/usr/share"), "/usr/share/");
  EXPECT_EQ(folder_result("/"), "/");
  EXPECT_EQ(folder_result(""), "");
}

TEST(DisplayText, Utf8StaysOtherBytesAreWindows1252) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"caf\xe9", "caf\xc3\xa9"},
      {"\x80 \x9f \x81", "\xe2\x82\xac \xc5\xb8 \xc2\x81"},
      {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},  // one stray byte: the whole text is 1252
      {"\xc0\xaf", "\xc3\x80\xc2\xaf"},              // overlong "/"
      {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},  // UTF-16 surrogate
      {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"},  // past U+10FFFF
      {"\xe2\x82", "\xc3\xa2\xe2\x80\x9a"},  // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(display_text(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace vondrel::desktop
