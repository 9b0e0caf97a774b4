// SPDX-License-Identifier: MIT
// What reaches the disk, and in which order, when a writer replaces a file: the system calls of
// real writes, traced by strace around the vondrel command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/small_tmpfs.h"
#include "support/temp_folder.h"

namespace {

using vondrel::test::read_file;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

// The flushes, renames and removals of a traced run, one line each: "fdatasync <path>",
// "fsync <path>", "rename <new name>", "unlink <name>"; a temporary file's path shows as
// "<folder>/~<the name it stands in for>". Calls that failed are left out.
std::vector<std::string> flushes_and_renames(const std::string& trace) {
  static const std::regex call(R"(^\d+ +(\w+)\((.*)\) += (-?\d+))");
  static const std::regex descriptor(R"(^\d+<([^>]*)>)");
  static const std::regex quoted(R"re("([^"]*)")re");
  static const std::regex temporary(R"(/\.([^/]+)\.\d+-[0-9a-z]+\.tmp$)");
  std::vector<std::string> seen;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call) || m[3] == "-1") continue;
    const std::string name = m[1], args = m[2];
    std::smatch a;
    if ((name == "fdatasync" || name == "fsync") && std::regex_search(args, a, descriptor)) {
      seen.push_back(name + " " + std::regex_replace(a[1].str(), temporary, "/~$1"));
    } else if (name.starts_with("rename")) {
      std::vector<std::string> names;
      for (auto it = std::sregex_iterator(args.begin(), args.end(), quoted);
           it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
      if (names.size() == 2) seen.push_back("rename " + names[1]);
    } else if (name == "unlinkat" && std::regex_search(args, a, quoted) &&
               !std::regex_search(a[1].str(), std::regex(R"(\.tmp$)"))) {
      seen.push_back("unlink " + a[1].str());
    }
  }
  return seen;
}

// Python's HTTP server, serving one request from the folder on a port the system picks (or
// giving up after 10 s); the port it prints, or 0.
struct OneRequestServer {
  explicit OneRequestServer(const std::string& folder) {
    const std::string script =
        "import functools, http.server, sys\n"
        "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
        "server = http.server.HTTPServer(('127.0.0.1', 0), handler)\n"
        "server.timeout = 10\n"
        "print(server.server_address[1], flush=True)\n"
        "server.handle_request()\n";
    pipe = popen(
        ("'" VONDREL_PYTHON "' -c \"" + script + "\" '" + folder + "' 2>/dev/null").c_str(), "r");
    char line[32] = {};
    if (pipe && fgets(line, sizeof line, pipe)) port = std::atoi(line);
  }
  ~OneRequestServer() {
    if (pipe) pclose(pipe);
  }
  FILE* pipe = nullptr;
  int port = 0;
};

// Every writer flushes its new file, renames it into place and then flushes the folder; a write
// into an archive that is grown in place flushes the file.
TEST(FlushOrder, EveryWriterFlushesTheFileRenamesAndFlushesTheFolder) {
  if (vondrel::test::run_shell("command -v strace >/dev/null").status != 0)
    GTEST_SKIP() << "strace is not installed";
  TempFolder dir;
  const std::string f = dir.path();
  write_file(dir / "source", "bytes to copy");
  write_file(dir / "old", "an old file to replace");
  // NameFile moves by a copy to another file system: a tmpfs of its own, where the test may
  // mount one (as root); without, that writer is left out.
  vondrel::test::SmallTmpfs other(1 << 20);
  std::string elsewhere = other.available() ? other.path() : "";
  OneRequestServer server(f);
  ASSERT_NE(server.port, 0);
  std::string calls = "DownloadHTTPFile http://127.0.0.1:" + std::to_string(server.port) +
                      "/source " + f + "/downloaded + SaveFile " + f + "/new hello + SaveFile " +
                      f + "/old replaced + Movefile " + f + "/source " + f +
                      "/copy + MakePackedFile " + f + "/a.zip 1 + AddPackedFile " + f +
                      "/source one 1 + AddPackedFile " + f + "/source two 1 + ClosePackedFile 1";
  if (!elsewhere.empty()) calls += " + NameFile " + f + "/copy " + elsewhere + "/moved";
  // The sanitizer build's leak check cannot run under ptrace, so it is off for the traced run.
  vondrel::test::ShellRun run = vondrel::test::run_shell(
      "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" env -u http_proxy strace -f -qq -y -e "
      "trace=fdatasync,fsync,rename,renameat,renameat2,unlinkat -o " +
      f + "/trace '" VONDREL_CLI "' " + calls);
  ASSERT_EQ(run.status, 0) << run.out;
  std::vector<std::string> expected = {
      "fdatasync " + f + "/~downloaded", "rename downloaded", "fsync " + f,
      "fdatasync " + f + "/~new",        "rename new",        "fsync " + f,
      "fdatasync " + f + "/~old",        "rename old",        "fsync " + f,
      "fdatasync " + f + "/~copy",       "rename copy",       "fsync " + f,
      "fdatasync " + f + "/~a.zip",      "rename a.zip",      "fsync " + f,
      "fdatasync " + f + "/a.zip",
  };
  if (!elsewhere.empty())
    expected.insert(expected.end(), {"fdatasync " + elsewhere + "/~moved", "rename moved",
                                     "fsync " + elsewhere, "unlink copy"});
  EXPECT_EQ(flushes_and_renames(read_file(dir / "trace")), expected);
  EXPECT_EQ(read_file(dir / "old"), "replaced");
  EXPECT_EQ(read_file(dir / "downloaded"), "bytes to copy");
}

}  // namespace
