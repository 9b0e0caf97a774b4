// SPDX-License-Identifier: MIT
#include "base/call/output.h"

#include <gtest/gtest.h>

#include <string>

#include "abi/call.h"

namespace vondrel {
namespace {

// Checks that Output keeps its text as it grows, and that the call wrappers run a function on such
// an output and return its text. The returned pointer refers to an area that the next call reuses,
// so results are passed straight back in as arguments. Null arguments and a throwing function must
// both end in an empty text.
TEST(Output, GrowthKeepsWhatWasWritten) {
  Output out;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    std::string piece = std::to_string(i) + ",";
    out.append(piece);
    expected += piece;
  }
  // Reserving room and giving all of it back must leave the text and its length as they were.
  char* p = out.reserve(10);
  out.give_back(10);
  (void)p;
  EXPECT_EQ(out.view(), expected);
  EXPECT_STREQ(out.finish(), expected.c_str());
}

TEST(Output, ContainsTellsAreaAddresses) {
  Output out;
  out.append("hello");
  out.finish();
  // An address in the middle of the text counts as inside, not just its start.
  EXPECT_TRUE(out.contains(out.data() + 2));
  std::string elsewhere = "x";
  EXPECT_FALSE(out.contains(elsewhere.c_str()));
}

// A family function that echoes its argument twice.
void twice(std::string_view s, Output& out) {
  out.append(s);
  out.append(s);
}

TEST(TextCall, ResultPassedBackAsArgumentIsReadCorrectly) {
  const char* first = abi::text_call(twice, "ab");
  EXPECT_STREQ(first, "abab");
  // The previous result lies in the area that the next call rewinds and overwrites.
  const char* second = abi::text_call(twice, first);
  EXPECT_STREQ(second, "abababab");
  // The argument starts inside the old result: the six characters "ababab" double to twelve.
  const char* third = abi::text_call(twice, second + 2);
  EXPECT_STREQ(third, "abababababab");
}

TEST(TextCall, NullIsTheEmptyText) {
  EXPECT_STREQ(abi::text_call(twice, static_cast<const char*>(nullptr)), "");
  auto length = [](std::string_view s) { return static_cast<int32_t>(s.size()); };
  EXPECT_EQ(abi::value_call(length, static_cast<const char*>(nullptr)), 0);
}

TEST(TextCall, FailureGivesTheEmptyText) {
  auto throws = [](std::string_view, Output& out) {
    // This text is written before the throw and must not show up in the result.
    out.append("partial");
    throw std::bad_alloc();
  };
  EXPECT_STREQ(abi::text_call(throws, "x"), "");
}

}  // namespace
}  // namespace vondrel
