// SPDX-License-Identifier: MIT
// The file exports that move many bytes report them to the progress function, and a cancel
// leaves every file as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/progress_recorder.h"
#include "support/small_tmpfs.h"
#include "support/temp_folder.h"
#include "vondrel.h"

namespace {

using vondrel::test::ProgressRecorder;
using vondrel::test::read_file;
using vondrel::test::SmallTmpfs;
using vondrel::test::TempFolder;
using vondrel::test::write_file;

// Several blocks of every export's reading and writing; lines to count, no zero byte.
constexpr int64_t kSize = 24 << 20;

std::string content() {
  std::string bytes(kSize, 'x');
  for (std::size_t i = 99; i < bytes.size(); i += 100) bytes[i] = '\n';
  return bytes;
}

struct Case {
  const char* name;
  // Runs the export over a source of kSize bytes; true when its result says it worked.
  std::function<bool(const std::string& source, const std::string& target)> run;
  bool writes_target;
};

std::vector<Case> cases() {
  static const std::string text = content();
  return {
      {"LoadFile", [](auto& s, auto&) { return std::strlen(LoadFile(s.c_str())) == kSize; }, false},
      {"SaveFile", [](auto&, auto& t) { return SaveFile(t.c_str(), text.c_str()) == 0; }, true},
      {"CountLines", [](auto& s, auto&) { return CountLines(s.c_str(), "\n") == kSize / 100; },
       false},
      {"Movefile", [](auto& s, auto& t) { return Movefile(s.c_str(), t.c_str()) == 1; }, true},
  };
}

TEST(FileProgress, ReportsEveryByteAndCancelsMidwayLeavingTheFiles) {
  TempFolder dir;
  const std::string source = dir / "source.txt", target = dir / "target.txt";
  write_file(source, content());
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    write_file(target, "old");
    {
      ProgressRecorder recorder;
      EXPECT_TRUE(c.run(source, target)) << GetLastErrorText();
      recorder.expect_well_formed(kSize);
    }
    write_file(target, "old");
    ProgressRecorder recorder(1, true);
    EXPECT_FALSE(c.run(source, target));
    EXPECT_EQ(GetLastErrorText(), std::string(c.name) + ": cancelled by the progress function");
    EXPECT_EQ(vondrel_last_error_code(), ECANCELED);
    recorder.expect_well_formed(kSize, false);
    // Stopped within a block or two of the cancel, not at the end.
    EXPECT_LT(recorder.last_done(), kSize / 2);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(read_file(source).size(), static_cast<std::size_t>(kSize));
  }
  // Nothing is left behind beside the files: no temporary file of a cancelled write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// A rename moves no bytes; a move to another file system copies them, and a cancelled one keeps
// the source where it was and makes no target.
// A text export called from inside the progress function has a result of its own, valid until
// the thread's next call: the call it interrupts still gives its own result whole, though the
// inner one needed more room than the outer had taken.
TEST(FileProgress, ATextCallFromInsideTheFunctionLeavesTheOuterResult) {
  TempFolder dir;
  const std::string source = dir / "source";
  write_file(source, content());
  struct Inner {
    std::string path;
    std::string bytes;
    bool whole = true;
    int calls = 0;
  } inner{dir / "larger", std::string(kSize + (8 << 20), 'y')};
  write_file(inner.path, inner.bytes);
  vondrel_set_progress(
      [](void* context, int64_t, int64_t) {
        auto* in = static_cast<Inner*>(context);
        const char* loaded = LoadFile(in->path.c_str());
        in->whole = in->whole && std::string(loaded, vondrel_result_length()) == in->bytes;
        ++in->calls;
        return 0;
      },
      &inner);
  const char* loaded = LoadFile(source.c_str());
  const std::size_t length = vondrel_result_length();
  vondrel_set_progress(nullptr, nullptr);
  EXPECT_GT(inner.calls, 1);
  EXPECT_TRUE(inner.whole);
  ASSERT_EQ(length, static_cast<std::size_t>(kSize));
  EXPECT_TRUE(std::string(loaded, length) == content());
}

TEST(FileProgress, NameFileReportsOnlyTheCopyOfAMoveAcrossFileSystems) {
  TempFolder dir;
  const std::string source = dir / "source.txt";
  write_file(source, content());
  {
    ProgressRecorder recorder;
    ASSERT_EQ(NameFile(source.c_str(), (dir / "renamed.txt").c_str()), 1);
    EXPECT_TRUE(recorder.calls().empty());
    ASSERT_EQ(NameFile((dir / "renamed.txt").c_str(), source.c_str()), 1);
  }
  SmallTmpfs other(64 << 20);
  if (!other.available()) GTEST_SKIP() << other.reason();
  const std::string moved = other / "moved.txt";
  {
    ProgressRecorder recorder(1, true);
    EXPECT_EQ(NameFile(source.c_str(), moved.c_str()), 0);
    EXPECT_STREQ(GetLastErrorText(), "NameFile: cancelled by the progress function");
    EXPECT_FALSE(vondrel::test::exists(moved));
    EXPECT_EQ(read_file(source).size(), static_cast<std::size_t>(kSize));
  }
  ProgressRecorder recorder;
  EXPECT_EQ(NameFile(source.c_str(), moved.c_str()), 1) << GetLastErrorText();
  recorder.expect_well_formed(kSize);
  EXPECT_FALSE(vondrel::test::exists(source));
}

}  // namespace
