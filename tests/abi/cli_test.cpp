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

CliRun vondrel(const std::string& args) {
  vondrel::test::TempFolder folder;
  std::string errors = folder / "stderr";
  vondrel::test::ShellRun run = vondrel::test::run_shell(
      "env -u DISPLAY -u WAYLAND_DISPLAY " VONDREL_EMULATOR " '" VONDREL_CLI "' " + args + " 2>" +
      errors);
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
  EXPECT_EQ(vondrel("--version").out, "vondrel " VONDREL_VERSION "\n");
  EXPECT_EQ(vondrel("--help").status, 0);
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
