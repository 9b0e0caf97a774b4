// SPDX-License-Identifier: MIT
// The vondrel command as a shell user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/shell.h"
#include "support/temp_folder.h"

namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun vondrel(const std::string& args, const std::string& environment = "") {
  vondrel::test::TempFolder folder;
  std::string errors = folder / "stderr";
  vondrel::test::ShellRun run = vondrel::test::run_shell(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u VONDREL_LIBRARY " + environment +
      " " VONDREL_EMULATOR " '" VONDREL_CLI "' " + args + " 2>" + errors);
  return {run.status, run.out, vondrel::test::read_file(errors)};
}

TEST(Cli, CallsAnExportAndConvertsArguments) {
  EXPECT_EQ(vondrel("IncVar 41").out, "42\n");
  EXPECT_EQ(vondrel("IncVar 0x7fffffff").out, "-2147483648\n");
  EXPECT_EQ(vondrel("IncVar 0xFFFFFFFF").out, "0\n");
  EXPECT_EQ(vondrel("IncVar -5").out, "-4\n");
  CliRun about = vondrel("About");
  EXPECT_EQ(about.status, 0);
  EXPECT_EQ(about.out, "0\n");
}

TEST(Cli, SeveralCallsInOneProcess) {
  CliRun r = vondrel("IncVar 1 + IncVar 2 + About");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2\n3\n0\n");
}

// A text result prints whole, zero bytes included; the reason after it is its own text.
TEST(Cli, TextResultsPrintWhole) {
  CliRun r = vondrel("DecodeBase64 YQBi + GetLastErrorText");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("a\0b\n\n", 5));
}

TEST(Cli, BadInputGivesOneLineAndStatusTwo) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"Foo 1", "vondrel: no export named Foo\n"},
      {"IncVar", "vondrel: IncVar takes 1 argument: IncVar(integer) -> integer\n"},
      {"IncVar 1 2", "vondrel: IncVar takes 1 argument: IncVar(integer) -> integer\n"},
      {"IncVar abc",
       "vondrel: IncVar: 'abc' is not an integer; expected IncVar(integer) -> integer\n"},
      {"IncVar 99999999999",
       "vondrel: IncVar: '99999999999' is not an integer in 32 bits; expected IncVar(integer) -> "
       "integer\n"},
      {"IncVar 1 +", "vondrel: expected an export name after \"+\"\n"},
  };
  for (const Case& c : cases) {
    CliRun r = vondrel(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_EQ(r.out, "") << c.args;  // nothing ran, not even the valid calls before a bad one
  }
  CliRun r = vondrel("IncVar 1 + IncVar x");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);
}

TEST(Cli, ListsEveryExportWithItsSignature) {
  CliRun r = vondrel("--list");
  EXPECT_EQ(r.status, 0);
  std::size_t lines = 0;
  for (char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 94u);
  // Each signature with the header's one-line description beside it.
  EXPECT_NE(r.out.find("\neMail(text, text, text, text, integer, text) -> integer "),
            std::string::npos);
  EXPECT_NE(r.out.find(" Sends one plain-text message over SMTP.\n"), std::string::npos);
  EXPECT_NE(r.out.find("\nGetFileSize(text) -> double "), std::string::npos);
  EXPECT_EQ(vondrel("--help").status, 0);
}

// --version asks the library loaded, so a library without the query cannot pass for one.
TEST(Cli, VersionIsTheLibrarys) {
  EXPECT_EQ(vondrel("--version").out, "vondrel " VONDREL_VERSION "\n");
  CliRun other = vondrel("--version", "VONDREL_LIBRARY=libz.so.1");
  EXPECT_EQ(other.status, 2);
  EXPECT_EQ(other.err, "vondrel: export vondrel_version is not built into this library\n");
}

TEST(Cli, ALibraryNamedThatCannotBeLoadedIsStatusTwoWithTheReason) {
  CliRun r = vondrel("IncVar 1", "VONDREL_LIBRARY=/nonexistent/libvondrel.so.1");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("vondrel: cannot load VONDREL_LIBRARY (/nonexistent/libvondrel.so.1: ", 0),
            0u)
      << r.err;
}

// With --fail a call that leaves a reason ends the run with status 1 and the reason on stderr; a
// result that only looks like a failure (FindStr's 0, IsNumeric's 0) is no failure.
TEST(Cli, FailOptionTurnsAFailedCallIntoStatusOne) {
  CliRun failed = vondrel("--fail IncVar 1 + LoadFile /nonexistent/file + IncVar 2");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "2\n\n");  // the calls up to the failed one ran, the next did not
  EXPECT_EQ(failed.err, "LoadFile: No such file or directory\n");
  // A size or attribute of a missing path fails too, as its reason says.
  CliRun size = vondrel("--fail GetFileSize /nonexistent/file");
  EXPECT_EQ(size.status, 1);
  EXPECT_EQ(size.err, "GetFileSize: No such file or directory\n");
  CliRun worked = vondrel("--fail FindStr abc x 1 + IsNumeric x");
  EXPECT_EQ(worked.status, 0) << worked.err;
  EXPECT_EQ(worked.out, "0\n0\n");
  CliRun plain = vondrel("LoadFile /nonexistent/file");
  EXPECT_EQ(plain.status, 0);  // without --fail the failure result is only printed
  EXPECT_EQ(vondrel("--fail").status, 2);
}

TEST(Cli, HelpOfAnExportShowsItsDeclarationAndDescription) {
  CliRun r = vondrel("--help LsetStr");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("const char* LsetStr(const char* text, int32_t width, const char* fill)\n"
                        "  vondrel LsetStr(text, integer, text) -> text\n\n"
                        "The text cut or padded on the right to width bytes.\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("Arguments:\n  text:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Result:\n"), std::string::npos) << r.out;
  CliRun unknown = vondrel("--help Foo");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "vondrel: no export named Foo\n");
}

}  // namespace
