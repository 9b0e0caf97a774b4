// SPDX-License-Identifier: MIT
// The vondrel command as a shell user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/script_server.h"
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
  EXPECT_EQ(vondrel("IncVar -0x80000000").out, "-2147483647\n");
  EXPECT_EQ(vondrel("IncVar -2147483648").out, "-2147483647\n");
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
      {"IncVar -0xFFFFFFFF",
       "vondrel: IncVar: '-0xFFFFFFFF' is not an integer in 32 bits; expected IncVar(integer) -> "
       "integer\n"},
      {"IncVar -2147483649",
       "vondrel: IncVar: '-2147483649' is not an integer in 32 bits; expected IncVar(integer) -> "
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

// On a terminal (a pseudo-terminal from script(1)), a call that moves many bytes draws its bar on
// stderr and clears it before the result prints; with --quiet, or with stderr piped, nothing
// but the result appears.
TEST(Cli, DrawsAProgressBarOnATerminalOnly) {
  vondrel::test::TempFolder folder;
  const std::string file = folder / "zeros.bin";
  std::filesystem::resize_file((vondrel::test::write_file(file, ""), file), 64 << 20);
  const std::string call = "'" VONDREL_CLI "' CRC32FileName '" + file + "'";
  const std::string result = "-1293209363";
  auto on_terminal = [](const std::string& command) {
    return vondrel::test::run_shell("script -qec \"" + command + "\" /dev/null").out;
  };
  const std::string drawn = on_terminal(call);
  EXPECT_NE(drawn.find("\r[....................]  0 B / 64.0 MiB\033[K"), std::string::npos)
      << drawn;
  EXPECT_NE(drawn.find("\r[####################]  64.0 MiB / 64.0 MiB"), std::string::npos)
      << drawn;
  EXPECT_TRUE(drawn.ends_with("\033[K\r\033[K" + result + "\r\n")) << drawn;
  EXPECT_EQ(on_terminal("'" VONDREL_CLI "' --quiet CRC32FileName '" + file + "'"), result + "\r\n");
  CliRun piped = vondrel("CRC32FileName '" + file + "'");
  EXPECT_EQ(piped.out, result + "\n");
  EXPECT_EQ(piped.err, "");
}

// Ctrl-C during a download cancels it through the progress function: the old file stays, no
// temporary file is left, the reason goes to stderr and the status is 130.
TEST(Cli, CtrlCCancelsADownloadAndKeepsTheOldFile) {
  vondrel::test::ScriptServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n"},
                                      {std::string(1000, 'x'), 20, 500}});
  vondrel::test::TempFolder folder;
  const std::string out = folder / "out", errors = folder / "stderr", printed = folder / "stdout";
  vondrel::test::write_file(out, "old");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/f";
  const std::string command = "exec '" VONDREL_CLI "' DownloadHTTPFile " + url + " '" + out +
                              "' >'" + printed + "' 2>'" + errors + "'";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // Once the body comes, the new file is being written beside the old one.
  auto entries = [&] {
    return std::distance(std::filesystem::directory_iterator(folder.path()), {});
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (entries() < 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(entries(), 4) << "the download did not start";
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(vondrel::test::read_file(errors),
            "DownloadHTTPFile: cancelled by the progress function\n");
  EXPECT_EQ(vondrel::test::read_file(printed), "-1\n");
  EXPECT_EQ(vondrel::test::read_file(out), "old");
  EXPECT_EQ(entries(), 3);  // the old file, stdout and stderr
}

}  // namespace
