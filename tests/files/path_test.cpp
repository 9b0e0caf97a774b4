// SPDX-License-Identifier: MIT
// Path parts and name patterns.
#include <gtest/gtest.h>

#include <string>

#include "files/wildcard.h"
#include "vondrel.h"

namespace {

// Runs tables of paths and patterns through the path helpers and the wildcard matcher, and
// compares each answer with the expected text or flag. A quoted path ends at its closing quote, so
// arguments after it drop out, and both slash styles separate folders. One test hands a helper's
// result straight to another helper, so that text must stay readable during the second call.
TEST(PathParts, FileNameAndExtension) {
  struct Case {
    const char* path;
    const char* file;
    const char* extension;
  } cases[] = {
      {"C:\\Tools\\run.exe", "run.exe", "exe"},
      {"\"C:\\Tools\\run.exe\"", "run.exe", "exe"},
      {"\"C:\\Program Files\\run.exe\" -x", "run.exe", "exe"},
      {"run.exe", "run.exe", "exe"},
      {"C:/a/b\\c.txt", "c.txt", "txt"},
      {"/usr/lib/", "", ""},
      {"C:\\dir\\", "", ""},
      {"archive.tar.gz", "archive.tar.gz", "gz"},
      {"C:\\my.dir\\readme", "readme", ""},
      {"C:\\dir.old\\file", "file", ""},
      {"\"C:\\x\\y.txt\"", "y.txt", "txt"},
      {"name.", "name.", ""},
      {".profile", ".profile", "profile"},
      {"", "", ""},
  };
  // Only a dot in the last part counts: "C:\my.dir\readme" expects no extension, while ".profile"
  // expects "profile".
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(ExtractFileName(c.path)), c.file) << c.path;
    EXPECT_EQ(std::string(GetAppsPath(c.path)), c.file) << c.path;
    EXPECT_EQ(std::string(GetFileExtension(c.path)), c.extension) << c.path;
  }
  EXPECT_STREQ(ExtractFileName(nullptr), "");
  EXPECT_STREQ(GetFileExtension(nullptr), "");
}

TEST(PathParts, ResultOfThePreviousCallAsArgument) {
  // The pointer is passed on without a copy.
  const char* name = ExtractFileName("/srv/data/report.final.pdf");
  EXPECT_STREQ(GetFileExtension(name), "pdf");
}

TEST(Wildcards, OnlyStarAndQuestionMarkAreSpecial) {
  struct Case {
    const char* pattern;
    const char* name;
    bool fits;
  } cases[] = {
      {"*.log", "a.log", true},
      {"*.log", ".log", true},
      {"*.log", "a.log.1", false},
      {"*.log", "A.LOG", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"*", ".", true},
      {"", "", true},
      {"", "a", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      {"[ab].txt", "a.txt", false},
      {"[ab].txt", "[ab].txt", true},
      {"a\\*", "a\\xyz", true},
      {"**?", "", false},
      {"*?*", "x", true},
      {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false},
  };
  // "**?" refuses the empty name because "?" still needs one character, however little the stars
  // take.
  for (const Case& c : cases)
    EXPECT_EQ(vondrel::files::wildcard_match(c.pattern, c.name), c.fits)
        << c.pattern << " / " << c.name;
}

}  // namespace
