// SPDX-License-Identifier: MIT
#include "process/process_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/lifecycle/lifecycle.h"
#include "fake_tools.h"
#include "vondrel.h"

// Runs the exported process commands against fake ps, system_profiler and xdg-open scripts placed
// first on PATH, and against real processes where signals and names matter. The fixture's ps
// prints a listing file, so a test changes what is "running" by rewriting that file. Failures are
// read back through GetLastErrorText. The environment declared here is handed to the children that
// the kill tests spawn themselves.
extern char** environ;

namespace {

using vondrel::test::child_states;
using vondrel::test::children_ended;
using vondrel::test::count_of;

// A listing as "ps -A" prints it on another system, with the lines the scanning rules care for.
constexpr const char* kListing =
    "  PID TTY           TIME CMD\n"
    "    1 ??         0:10.00 /sbin/launchd\n"
    "  412 ??         0:01.00 /usr/sbin/syslogd\r\n"
    "  500 ??         0:00.50 /usr/sbin/syslogd -x\n"
    "standalone\n"
    "  777 ttys000    0:00.01 -bash\n";

class ProcessCommands : public vondrel::test::FakeTools {
 protected:
  // The base set-up must come first, because it fills in dir_ and puts the tools folder on PATH.
  // The fake ps reads the listing anew at each run, so a test may replace the file at any time.
  void SetUp() override {
    FakeTools::SetUp();
    std::ofstream(dir_ / "listing") << kListing;
    tool("ps", "printf '%s\\n' \"$@\" > \"$DIR/ps.args\"; cat \"$DIR/listing\"");
  }
  // Unloads while the tools folder still exists and before PATH is put back.
  void TearDown() override {
    vondrel::base::unload();
    FakeTools::TearDown();
  }
  std::string report_serial(const std::string& report) {
    std::ofstream(dir_ / "report") << report;
    // The script prints the report only when its whole argument list is SPUSBDataType; any other
    // call yields no output, and the cases that expect a serial fail.
    tool("system_profiler", "[ \"$*\" = SPUSBDataType ] && cat \"$DIR/report\"");
    return GetUSBSerial();
  }
};

TEST_F(ProcessCommands, GetPidTakesTheFirstFieldOfTheFirstMatchingLine) {
  struct Case {
    const char* name;
    const char* pid;
  } cases[] = {
      {"syslogd", "412"},
      {"-x", "500"},
      {"launchd", "1"},
      {"bash", "777"},
      {"sbin/", "1"},
      // Only the command column is matched: not the header, the identifiers, terminals or times.
      {"CMD", ""},
      {"PID", ""},
      {"TTY", ""},
      {"0", ""},
      {"1", ""},
      {"??", ""},
      {"0:10", ""},
      {"standalone", ""},
      {"nothing", ""},
      {"", ""},
  };
  // "sbin/" fits three lines and gives 1, the earliest. "-x" fits only the second syslogd line,
  // hence 500.
  for (const auto& c : cases) EXPECT_STREQ(GetPID(c.name), c.pid) << c.name;
  std::string args;
  // The file holds no zero byte, so reading up to one takes in the whole file, line breaks
  // included.
  std::getline(std::ifstream(dir_ / "ps.args"), args, '\0');
  EXPECT_EQ(args, "-A\n");
}

TEST_F(ProcessCommands, GetPidOfALineCutAcrossWrites) {
  // Both the name and the CR LF pair are split between writes. The reader has to join "split" and
  // "name", and must not take the late LF for another line.
  tool("ps",
       "printf '  PID CMD\\n   42 split'; sleep 0.1; printf 'name\\r'; sleep 0.1; printf '\\n   43 "
       "other\\n'");
  EXPECT_STREQ(GetPID("splitname"), "42");
  EXPECT_STREQ(GetPID("other"), "43");
}

// Waiting for a silent tool blocks instead of asking again at once: a busy loop would burn
// about as much CPU time as the tool takes.
TEST_F(ProcessCommands, GetPidWaitsForASilentToolWithoutSpinning) {
  // In the second case the shell closes its output and then sleeps, so the reader meets end of
  // file while the process is still alive.
  struct Case {
    const char* name;
    const char* script;
    const char* pid;
  } cases[] = {
      {"output late", "sleep 0.3; echo '  PID CMD'; echo '  7 needle'", "7"},
      {"output closed early, tool still running", "echo '  PID CMD'; exec >&-; sleep 0.3", ""},
  };
  for (const auto& c : cases) {
    tool("ps", c.script);
    rusage before{}, after{};
    // RUSAGE_SELF leaves out the children, so only this process's own waiting is measured. The
    // limit of 150 ms is half of the 300 ms sleep, which a busy loop would exceed.
    getrusage(RUSAGE_SELF, &before);
    EXPECT_STREQ(GetPID("needle"), c.pid) << c.name;
    getrusage(RUSAGE_SELF, &after);
    auto ms = [](const rusage& u) {
      return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
             (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    };
    EXPECT_LT(ms(after) - ms(before), 150.0) << c.name;
  }
}

TEST_F(ProcessCommands, GetPidWithoutPsAndWithShellTextInTheName) {
  EXPECT_STREQ(GetPID(("x; touch " + (dir_ / "FILE").string()).c_str()), "");
  EXPECT_STREQ(GetPID("$(touch FILE)`touch FILE`"), "");
  // Looks in the tools folder and in the working folder, since the two names would create FILE in
  // different places if a shell ran them.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "FILE"));
  EXPECT_FALSE(std::filesystem::exists("FILE"));
  fake_tools_only();
  std::filesystem::remove(dir_ / "ps");
  EXPECT_STREQ(GetPID("syslogd"), "");
}

TEST_F(ProcessCommands, GetPidFindsThisTestInTheRealListing) {
  // Brings back the real ps, which the fake one hides.
  setenv("PATH", saved_path_.value_or("/usr/bin:/bin").c_str(), 1);
  // Other runs of this program may be listed too: give this one a name of its own.
  char saved[16] = {};
  prctl(PR_GET_NAME, saved);
  // The kernel keeps at most 15 characters of a process name, and this one fits. The closing dot
  // stops process 12 from matching the name of process 123.
  const std::string name = "vdl" + std::to_string(getpid()) + ".";
  prctl(PR_SET_NAME, name.c_str());
  std::string pid = GetPID(name.c_str());
  prctl(PR_SET_NAME, saved);
  EXPECT_EQ(pid, std::to_string(getpid()));
}

// Process 1 and this process are passed over; the first other fitting process gets SIGKILL.
TEST_F(ProcessCommands, KillProcessNeverSignalsProcessOneOrItself) {
  char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
  pid_t napper = 0;
  ASSERT_EQ(posix_spawn(&napper, argv[0], nullptr, nullptr, argv, environ), 0);
  // "napper" fits three lines: process 1, this process and the sleeping child, so both exclusions
  // are passed before the kill. The identifier 999999999 is above the highest that Linux hands
  // out, so signalling it must fail with "No such process".
  std::ofstream(dir_ / "listing") << "    PID TTY          TIME CMD\n"
                                  << "      1 ?        00:00:01 /sbin/init napper\n"
                                  << "  " << getpid() << " pts/0    00:00:00 tests napper\n"
                                  << "  " << napper << " pts/0    00:00:00 sleep napper\n"
                                  << "      1 ?        00:00:01 /sbin/init only\n"
                                  << "  " << getpid() << " pts/0    00:00:00 tests self\n"
                                  << "  999999999 ?    00:00:00 gone\n";
  struct Refused {
    const char* name;
    const char* reason;
  } refused[] = {
      {"only", "KillProcess: only process 1 or this process fits the name; neither is ended"},
      {"self", "KillProcess: only process 1 or this process fits the name; neither is ended"},
      {"gone", "KillProcess: No such process"},
      {"nothing", "KillProcess: no running program fits the name"},
      {"TTY", "KillProcess: no running program fits the name"},
      {"", "KillProcess: no process name"},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(KillProcess(r.name), -1) << r.name;
    EXPECT_STREQ(GetLastErrorText(), r.reason);
  }
  // A success also has to clear the reason left by the last refusal.
  EXPECT_EQ(KillProcess("napper"), 0);
  EXPECT_STREQ(GetLastErrorText(), "");
  int status = 0;
  // The child was spawned here, so it is reaped here. Its status proves that SIGKILL ended it and
  // not the end of its 30 seconds.
  ASSERT_EQ(waitpid(napper, &status, 0), napper);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  // A missing ps must give its own reason, not the one for a name that fits nothing.
  fake_tools_only();
  std::filesystem::remove(dir_ / "ps");
  EXPECT_EQ(KillProcess("napper"), -1);
  EXPECT_STREQ(GetLastErrorText(), "KillProcess: the process list (ps -A) could not be read");
}

TEST_F(ProcessCommands, KillProcessEndsARealProcessByName) {
  setenv("PATH", saved_path_.value_or("/usr/bin:/bin").c_str(), 1);
  // A name of this run's own, so another run of these tests beside it is never the one ended.
  const std::string name = "vdlnap" + std::to_string(getpid());
  // The copy runs under its file name, which is what ps -A lists. The name stays within the 15
  // characters the kernel keeps.
  std::filesystem::copy_file("/bin/sleep", dir_ / name);
  std::filesystem::permissions(dir_ / name, std::filesystem::perms::owner_all);
  const std::string path = (dir_ / name).string();
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
  pid_t napper = 0;
  ASSERT_EQ(posix_spawn(&napper, path.c_str(), nullptr, nullptr, argv, environ), 0);
  // Confirms that the name leads to this child before anything is killed by it.
  EXPECT_STREQ(GetPID(name.c_str()), std::to_string(napper).c_str());
  EXPECT_EQ(KillProcess(name.c_str()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(napper, &status, 0), napper);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(ProcessCommands, UsbSerialBehindTheLastRemovableMedia) {
  struct Case {
    const char* name;
    const char* report;
    const char* serial;
  } cases[] = {
      {"one device",
       "USB:\n    Flash Disk:\n      Removable Media: Yes\n      Vendor ID: 0x1234\n"
       "      Serial Number: 0A1B2C\n      Speed: Up to 480 Mb/s\n",
       "Serial Number: 0A1B2C\r"},
      {"no removable media",
       "USB:\n      Removable Media: No\n      Serial Number: 99\n      x y\n", ""},
      {"last value followed by no space",
       "      Removable Media: Yes\n      Serial Number: 0A1B2C\n", ""},
      {"the last pair wins",
       "          Removable Media: Yes\n          Serial Number: AAA\n"
       "          Removable Media: Yes\n          Serial Number: BBB\n          end\n",
       "Serial Number: BBB\r"},
      {"next marker right behind a serial",
       "  Removable Media: Yes\n  Serial Number: AAA\n  Removable Media: Yes\n  Serial Number: "
       "BBB\n  end\n",
       "Serial Number: BBB\r"},
      {"device without a serial skipped",
       "          Removable Media: Yes\n          Kind: x\n"
       "          Removable Media: Yes\n          Serial Number: CCC\n          end\n",
       "Serial Number: CCC\r"},
      {"serial before the marker not taken",
       "  Serial Number: EARLY\n  Removable Media: Yes\n  none\n", ""},
      {"CR LF report", "\tRemovable Media: Yes\r\n\tSerial Number: DDD\r\n  tail\r\n",
       "Serial Number: DDD\r"},
      {"empty report", "", ""},
  };
  // Without system_profiler the answer comes from the machine's USB devices instead (see
  // usb_serial_test.cpp).
  for (const auto& c : cases) EXPECT_EQ(report_serial(c.report), c.serial) << c.name;
}

// Run in the fixture's folder, where each case's document is made first (a missing one is
// refused before xdg-open starts); relative names are found there.
TEST_F(ProcessCommands, RunApplicationOpensTheRebuiltPath) {
  recording_tool("xdg-open");
  const std::string d = dir_.string();
  struct Case {
    std::string path;
    std::string document;
  } cases[] = {
      {d + "/My Docs/a.txt", d + "/My Docs/a.txt"},
      {"\"" + d + "/tool\"", d + "/tool"},
      {"\"" + d + "/tool\" -x", d + "/tool"},
      {"\"tool\"", "tool"},
      {d + "/a/b|c/d/file.txt", d + "/a/file.txt"},
      {"C:\\Apps\\tool.exe", "C:\\Apps\\tool.exe"},
      // Backslashes at the end must not escape the closing quote of xdg-open's argument.
      {d + "/back\\", d + "/back\\"},
      {d + "/two\\\\", d + "/two\\\\"},
      {"notes.txt", "notes.txt"},
      // A name that xdg-open would take for an option.
      {"--help", "./--help"},
      {"x/a\"; touch FILE", "x/a"},
      {"x/$(touch FILE)`touch FILE`;", "x/$(touch FILE)`touch FILE`;"},
      // A URL is xdg-open's to look up.
      {"https://example.com/a b", "https://example.com/a b"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
  };
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  for (const auto& c : cases) {
    if (c.document.find("://") == std::string::npos && c.document.rfind("mailto:", 0) != 0) {
      std::filesystem::create_directories(std::filesystem::path(c.document).parent_path().empty()
                                              ? "."
                                              : std::filesystem::path(c.document).parent_path());
      std::ofstream(c.document) << "x";
    }
    EXPECT_EQ(RunApplication(c.path.c_str()), 0) << GetLastErrorText();
    EXPECT_EQ(recorded_args("xdg-open"), c.document + "\n") << c.path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "FILE"));
  std::filesystem::current_path(before);

  // A local document that is not there is refused, and xdg-open is not started.
  std::filesystem::remove(dir_ / "xdg-open.args");
  EXPECT_EQ(RunApplication((d + "/missing.txt").c_str()), -1);
  EXPECT_EQ(GetLastErrorText(), "RunApplication: " + d + "/missing.txt: No such file or directory");
  EXPECT_EQ(vondrel_last_error_code(), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "xdg-open.args"));

  fake_tools_only();
  std::filesystem::remove(dir_ / "xdg-open");
  EXPECT_EQ(RunApplication((d + "/notes.txt").c_str()), -1);
  EXPECT_STREQ(GetLastErrorText(), "RunApplication: xdg-open could not be started");
}

// What xdg-open prints, and the program it starts, goes nowhere: the host's standard output and
// error stay its own.
TEST_F(ProcessCommands, RunApplicationKeepsTheHostsOutputClean) {
  tool("xdg-open", "echo opened; echo complaint >&2; exit 4");
  std::ofstream(dir_ / "document.txt") << "x";
  int out[2];
  ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
  int saved_out = dup(1), saved_err = dup(2);
  dup2(out[1], 1);
  dup2(out[1], 2);
  close(out[1]);
  int32_t result = RunApplication((dir_ / "document.txt").c_str());
  ASSERT_TRUE(children_ended());
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  EXPECT_EQ(result, 0);
  char buffer[64];
  EXPECT_LE(read(out[0], buffer, sizeof buffer), 0);  // nothing came
  close(out[0]);
}

TEST_F(ProcessCommands, RunApplicationLeavesNoZombieBehind) {
  tool("xdg-open", "exit 0");
  std::ofstream(dir_ / "document.txt") << "x";
  for (int i = 0; i < 50; ++i) RunApplication((dir_ / "document.txt").c_str());
  ASSERT_TRUE(children_ended());
  // The next call of any export reaps every program that ended before it.
  EXPECT_EQ(IncVar(1), 2);
  EXPECT_EQ(count_of(child_states(), 'Z'), 0);
  vondrel::base::unload();
  EXPECT_EQ(child_states(), "");
}

}  // namespace
