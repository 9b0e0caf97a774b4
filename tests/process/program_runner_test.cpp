// SPDX-License-Identifier: MIT
#include "process/program_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/call/output.h"
#include "base/lifecycle/lifecycle.h"
#include "fake_tools.h"

namespace {

using namespace vondrel::process;
using vondrel::Output;
using Lines = std::vector<std::string>;

class ProgramRunner : public vondrel::test::FakeTools {
 protected:
  void TearDown() override {
    vondrel::base::unload();
    FakeTools::TearDown();
  }

  // Every line of the program's output, read the way the process commands read it.
  static Lines all_lines(Program& program) {
    Lines lines;
    Output out;
    while (program_running(program)) {
      if (available_output(program) == 0) {
        wait_for_output(program);
        continue;
      }
      out.truncate(0);
      read_output_line(program, out);
      lines.emplace_back(out.view());
    }
    return lines;
  }

  Lines lines_of(const std::string& script, const std::string& folder = "") {
    tool("talker", script);
    RunResult run = run_program("talker", "", folder, kHide | kKeep | kReadOutput);
    if (!run.record) return {"<not started>"};
    Lines lines = all_lines(*run.record);
    close_program(run.record);
    return lines;
  }
};

TEST_F(ProgramRunner, SplitsOutputAtLfCrAndCrLf) {
  const std::string long_line(10000, 'a');
  struct Case {
    const char* name;
    std::string script;
    Lines lines;
  } cases[] = {
      {"mixed breaks", "printf 'p\\r\\nq\\nr\\rs'", {"p", "q", "r", "s"}},
      {"CR LF split across writes", "printf 'a\\r'; sleep 0.2; printf '\\nb\\n'", {"a", "b"}},
      {"lone CR at the end", "printf 'x\\ny\\r'", {"x", "y\r"}},
      {"empty lines", "printf '\\n\\r\\n\\r\\r'", {"", "", "", "\r"}},
      {"CR CR", "printf 'a\\r\\rb\\n'", {"a", "", "b"}},
      {"line longer than the room",
       "head -c 10000 /dev/zero | tr '\\0' a; printf '\\nend'",
       {long_line, "end"}},
      {"no output", "exit 0", {}},
      {"output after a pause", "sleep 0.1; echo late", {"late"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.script), c.lines) << c.name;
}

TEST_F(ProgramRunner, RunningWhileOutputIsUnreadAfterTheEnd) {
  tool("talker", "printf 'a\\nb\\n'");
  RunResult run = run_program("talker", "", "", kHide | kKeep | kReadOutput);
  ASSERT_NE(run.record, nullptr);
  ASSERT_TRUE(vondrel::test::children_ended());
  EXPECT_TRUE(program_running(*run.record));
  EXPECT_EQ(available_output(*run.record), 4u);
  Output out;
  read_output_line(*run.record, out);
  EXPECT_EQ(out.view(), "a");
  EXPECT_TRUE(program_running(*run.record));  // "b\n" is pending now
  EXPECT_EQ(available_output(*run.record), 2u);
  out.truncate(0);
  read_output_line(*run.record, out);
  EXPECT_EQ(out.view(), "b");
  EXPECT_FALSE(program_running(*run.record));
  close_program(run.record);
}

TEST_F(ProgramRunner, WorkingFolderAndQuietStreamsAreTheChildsOnly) {
  const std::string before = std::filesystem::current_path();
  Lines lines = lines_of("pwd; readlink /proc/$$/fd/0; readlink /proc/$$/fd/2", dir_.string());
  EXPECT_EQ(lines, (Lines{std::filesystem::canonical(dir_).string(), "/dev/null", "/dev/null"}));
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(lines_of("pwd", (dir_ / "missing").string()), Lines{"<not started>"});
}

TEST_F(ProgramRunner, ChildStartsWithDefaultSigpipe) {
  // Interpreters often ignore SIGPIPE; a listing tool must still end when its reader goes away.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  Lines lines = lines_of("sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status");
  sigaction(SIGPIPE, &saved, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  unsigned long long ignored = std::stoull(lines[0], nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(ProgramRunner, ParametersArriveAsArgumentsWithoutAShell) {
  recording_tool("recorder");
  RunResult run = run_program("recorder", "-9 \"two words\" $(touch FILE);`touch FILE`", "", kKeep);
  ASSERT_TRUE(run.started);
  ASSERT_NE(run.record, nullptr);
  EXPECT_GT(process_id(*run.record), 0);
  close_program(run.record);
  EXPECT_EQ(recorded_args("recorder"), "-9\ntwo words\n$(touch\nFILE);`touch\nFILE`\n");
  EXPECT_FALSE(std::filesystem::exists("FILE"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "FILE"));
}

TEST_F(ProgramRunner, MissingProgramOpenedAsADocumentUnlessOutputIsRead) {
  recording_tool("xdg-open");
  EXPECT_FALSE(run_program("no-such-tool-here", "x", "", kHide | kKeep | kReadOutput).started);
  EXPECT_EQ(recorded_args("xdg-open", 300), std::nullopt);

  RunResult opened = run_program("no-such-tool-here", "x y", "", kKeep);
  ASSERT_NE(opened.record, nullptr);
  EXPECT_EQ(process_id(*opened.record), -1);
  close_program(opened.record);
  EXPECT_EQ(recorded_args("xdg-open"), "no-such-tool-here\n");

  RunResult let_go = run_program("no-such-tool-here", "", "", 0);
  EXPECT_TRUE(let_go.started);
  EXPECT_EQ(let_go.record, nullptr);
  EXPECT_EQ(recorded_args("xdg-open"), "no-such-tool-here\n");

  // The document's own folder is the working folder; one that does not exist fails the start.
  EXPECT_FALSE(run_program(dir_.string() + "/missing/doc.txt", "", "", kKeep).started);
  fake_tools_only();
  std::filesystem::remove(dir_ / "xdg-open");
  EXPECT_FALSE(run_program("no-such-tool-here", "", "", kKeep).started);
}

TEST_F(ProgramRunner, EndedProgramsAreReapedAtTheNextStartAndAtUnload) {
  // The programs end only once all are let go: one that ended before its record was closed would
  // be reaped by the close, and none might be left to reap at the next start.
  tool("gated", "while [ ! -e \"$DIR/go\" ]; do sleep 0.01; done");
  for (int i = 0; i < 20; ++i) {
    RunResult run = run_program("gated", "", "", kKeep);
    ASSERT_NE(run.record, nullptr);
    close_program(run.record);
  }
  std::ofstream(dir_ / "go").flush();
  ASSERT_TRUE(vondrel::test::children_ended());
  EXPECT_GE(vondrel::test::count_of(vondrel::test::child_states(), 'Z'), 1);
  // Runs until told to end, so it cannot itself be a zombie when the others are counted.
  tool("slow", "while [ ! -e \"$DIR/end\" ]; do sleep 0.01; done");
  RunResult slow = run_program("slow", "", "", kKeep);  // reaps the others first
  ASSERT_NE(slow.record, nullptr);
  EXPECT_EQ(vondrel::test::count_of(vondrel::test::child_states(), 'Z'), 0);
  std::ofstream(dir_ / "end").flush();
  close_program(slow.record);
  // Ended, not about to end: unload's short grace for a program still running is no time to
  // count on when the machine is busy.
  ASSERT_TRUE(vondrel::test::children_ended());
  vondrel::base::unload();
  EXPECT_EQ(vondrel::test::child_states(), "");
}

}  // namespace
