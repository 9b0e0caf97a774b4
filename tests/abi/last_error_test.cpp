// SPDX-License-Identifier: MIT
// The failure reason of the C interface: set by a family's base::fail, read by GetLastErrorText,
// cleared by the next export call, kept per thread.
#include "base/call/last_error.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "abi/call.h"
#include "platform/file_errors.h"
#include "platform/socket.h"

namespace {

using namespace vondrel;

// Passes on what base::fail returns, which the test below expects to be -1, so one statement both
// records the reason and gives the failure result.
int32_t failing(std::string_view what) { return base::fail("Failing", what); }
int32_t working(int32_t x) { return x; }
void failing_text(std::string_view what, Output& out) {
  // Output written before the failure does not keep the reason from being recorded.
  out.append("partial");
  base::fail("FailingText", what);
}

TEST(LastError, SetByAFailureClearedByTheNextCallKeptByReading) {
  EXPECT_EQ(vondrel::abi::value_call(failing, "No space left on device"), -1);
  EXPECT_STREQ(vondrel::abi::last_error_call(), "Failing: No space left on device");
  EXPECT_STREQ(vondrel::abi::last_error_call(),
               "Failing: No space left on device");  // reading keeps it
  // A call that succeeds still clears the reason, so an old failure is not taken for this call's.
  EXPECT_EQ(vondrel::abi::value_call(working, 7), 7);
  EXPECT_STREQ(vondrel::abi::last_error_call(), "");

  vondrel::abi::text_call(failing_text, "bad");
  EXPECT_STREQ(vondrel::abi::last_error_call(), "FailingText: bad");
  vondrel::abi::text_call([](Output& out) { out.append("fine"); });
  EXPECT_STREQ(vondrel::abi::last_error_call(), "");
}

// Exports whose family fails with an exception: the failure result, and a reason under the
// export's own name.
const char* Exhausted() {
  return vondrel::abi::text_call([](Output& out) {
    out.append("partial");
    throw std::bad_alloc();
  });
}
int32_t TooLong(const char* text) {
  return vondrel::abi::value_call(
      [](std::string_view) -> int32_t { throw std::length_error("too long"); }, text);
}
double Broken() {
  return vondrel::abi::value_call(
      []() -> double { throw std::runtime_error("a broken invariant"); });
}

TEST(LastError, AFamilyThatRunsOutOfMemorySaysSo) {
  EXPECT_STREQ(Exhausted(), "");
  EXPECT_STREQ(vondrel::abi::last_error_call(), "Exhausted: out of memory");
  EXPECT_EQ(vondrel::abi::last_error_code_call(), ENOMEM);
  EXPECT_EQ(TooLong("x"), 0);
  EXPECT_STREQ(vondrel::abi::last_error_call(), "TooLong: out of memory");
  EXPECT_EQ(Broken(), 0.0);
  EXPECT_STREQ(vondrel::abi::last_error_call(), "Broken: a broken invariant");
}

TEST(LastError, EachThreadHasItsOwn) {
  // The main thread fails first, so an empty seen_before shows that a new thread does not inherit
  // its reason.
  vondrel::abi::value_call(failing, "main");
  std::string seen_before, seen_after;
  std::thread other([&] {
    seen_before = base::last_error();
    vondrel::abi::value_call(failing, "other");
    seen_after = base::last_error();
  });
  other.join();
  EXPECT_EQ(seen_before, "");
  EXPECT_EQ(seen_after, "Failing: other");
  EXPECT_EQ(base::last_error(), "Failing: main");
}

TEST(LastError, ReasonIsOneLineAndCutAtACharacter) {
  base::fail("SaveFile", "550 Permission denied\r\n");
  EXPECT_EQ(base::last_error(), "SaveFile: 550 Permission denied");
  base::fail("FTP", "530 Login\nincorrect\t.");
  EXPECT_EQ(base::last_error(), "FTP: 530 Login incorrect .");

  // A long reason of two-byte characters loses its middle between characters, never inside one.
  std::string long_reason;
  for (int i = 0; i < 400; ++i) long_reason += "\xC3\xA9";
  base::fail("X", long_reason);
  std::string_view kept = base::last_error();
  EXPECT_LE(kept.size(), base::kMaxReasonBytes);
  EXPECT_GT(kept.size(), base::kMaxReasonBytes - 4);
  EXPECT_EQ(kept.substr(0, 3), "X: ");
  std::size_t cut = kept.find("...");
  ASSERT_NE(cut, std::string_view::npos);
  EXPECT_EQ((cut - 3) % 2, 0u);
  EXPECT_EQ((kept.size() - cut - 3) % 2, 0u);
  EXPECT_EQ(kept.back(), '\xA9');

  // The cause after a long path survives whole.
  const std::string path = "/" + std::string(470, 'p');
  base::fail("RemoveDirectory", "cannot remove " + path + ": Permission denied");
  kept = base::last_error();
  EXPECT_TRUE(kept.starts_with("RemoveDirectory: cannot remove /ppp")) << kept;
  EXPECT_TRUE(kept.ends_with("ppp: Permission denied")) << kept;
  EXPECT_LE(kept.size(), base::kMaxReasonBytes);
}

// Every reason carries an errno: the one given, the system's text with it, kNoCode for none (and
// for 0, which would read as a success), the errno nearest to the platform's own values.
TEST(LastError, EveryReasonHasACodeAndASuccessHasNone) {
  struct Case {
    int32_t (*record)();
    const char* reason;
    int code;
  } cases[] = {
      {[] { return base::fail("LoadFile", ENOENT); }, "LoadFile: No such file or directory",
       ENOENT},
      {[] { return base::fail("KillProcess", "no process name", EINVAL); },
       "KillProcess: no process name", EINVAL},
      {[] { return base::fail("FTP", "the server sent garbage"); }, "FTP: the server sent garbage",
       base::kNoCode},
      {[] { return base::fail("X", "zero", 0); }, "X: zero", base::kNoCode},
      {[] { return base::fail("SaveFile", platform::kUntrustedLink); },
       "SaveFile: a symbolic link another user made in a shared sticky folder is not followed",
       EACCES},
      {[] { return base::fail("LoadFile", platform::kNotRegularFile); },
       "LoadFile: not a regular file", EINVAL},
      // A name server that did not answer: the lookup may work later.
      {[] { return base::fail("eMail", platform::kResolverError - EAI_AGAIN); },
       "eMail: Temporary failure in name resolution", EAGAIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vondrel::abi::value_call(c.record), -1);
    EXPECT_STREQ(vondrel::abi::last_error_call(), c.reason);
    EXPECT_EQ(vondrel::abi::last_error_code_call(), c.code) << vondrel::abi::last_error_call();
    EXPECT_EQ(vondrel::abi::last_error_code_call(), c.code) << "reading it kept it";
    EXPECT_EQ(vondrel::abi::value_call(working, 1), 1);
    EXPECT_EQ(vondrel::abi::last_error_code_call(), 0);
  }
}

// A reason built from the old reason's own text (a host passing GetLastErrorText to the next
// call) is read whole before it is replaced.
TEST(LastError, ANewReasonMayQuoteTheOldOne) {
  base::fail("LoadFile", "No such file or directory");
  std::string_view old(vondrel::abi::last_error_call());
  vondrel::abi::value_call([old] { return base::fail("SaveFile", old); });
  EXPECT_STREQ(vondrel::abi::last_error_call(), "SaveFile: LoadFile: No such file or directory");
}

TEST(LastError, ErrorTextIsTheSystemsText) {
  EXPECT_EQ(base::error_text(ENOSPC), "No space left on device");
  EXPECT_FALSE(base::error_text(99999).empty());
}

}  // namespace
