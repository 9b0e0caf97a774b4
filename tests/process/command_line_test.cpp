// SPDX-License-Identifier: MIT
#include "process/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vondrel::process::command_line;
using vondrel::process::split_command_line;
using Args = std::vector<std::string>;

// Checks how a program and its parameters become one command string, and how that string is split
// back into arguments. The second test feeds the output of the joining function straight into the
// splitting one, so the quotes added around a program must come off again.
TEST(CommandLine, ProgramQuotedUnlessItIsAlreadyAndParametersAfterOneSpace) {
  EXPECT_EQ(command_line("ps", "-A"), "\"ps\" -A");
  // Empty parameters add no trailing space.
  EXPECT_EQ(command_line("ps", ""), "\"ps\"");
  // A program that already starts with a quote is kept as it stands, so its own -x stays outside
  // the quotes.
  EXPECT_EQ(command_line("\"my tool\" -x", "y"), "\"my tool\" -x y");
  EXPECT_EQ(command_line("", ""), "\"\"");
}

TEST(CommandLine, SplitsByTheQuotingRules) {
  struct Case {
    const char* program;
    const char* parameters;
    Args args;
  } cases[] = {
      {"ps", "-A", {"ps", "-A"}},
      {"kill", "-9 412", {"kill", "-9", "412"}},
      {"kill", "-9 ", {"kill", "-9"}},
      {"system_profiler", "SPUSBDataType", {"system_profiler", "SPUSBDataType"}},
      {"xdg-open", "\"/home/u/My Docs/a.txt\"", {"xdg-open", "/home/u/My Docs/a.txt"}},
      {"/opt/my tools/run", "", {"/opt/my tools/run"}},
      {"\"my tool\" -x", "y", {"my tool", "-x", "y"}},
      {"p", "a\\b c\\\\d", {"p", "a\\b", "c\\\\d"}},  // backslashes alone are literal
      {"p", "\"c\\\"d\"", {"p", "c\"d"}},             // \" is a literal quote
      {"p", "e\\\\\"f g\"", {"p", "e\\f g"}},         // \\" is \ and a group
      {"p", "\"a\"\"b\"", {"p", "a\"b"}},             // "" inside a group
      {"p", "\"\" x", {"p", "", "x"}},                // an empty argument
      {"p", "a\t \tb", {"p", "a", "b"}},
      {"p", "\"unclosed group", {"p", "unclosed group"}},
      {"p", "x; touch FILE $(id) `id`", {"p", "x;", "touch", "FILE", "$(id)", "`id`"}},
  };
  // For the program kill with "-9 412" the string is "kill" -9 412, which splits into three
  // arguments. Shell characters get no special meaning: $(id) comes back as plain text.
  for (const auto& c : cases)
    EXPECT_EQ(split_command_line(command_line(c.program, c.parameters)), c.args)
        << c.program << " / " << c.parameters;
}

}  // namespace
