// SPDX-License-Identifier: MIT
// The result area per calling thread: a result stays valid while other threads call, and each
// thread's area is freed when the thread ends or the library unloads.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "abi/call.h"
#include "base/lifecycle/lifecycle.h"
#include "vondrel.h"

namespace {

using vondrel::abi::detail::ThreadAreas;

std::string reversed(std::string s) { return {s.rbegin(), s.rend()}; }

TEST(ThreadAreas, AResultStaysValidWhileOtherThreadsCall) {
  const char* mine = ReverseStr("abc");
  constexpr int kThreads = 8;
  std::latch all_have_results(kThreads);
  std::vector<std::thread> threads;
  std::vector<std::string> failures(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Long enough that the areas grow while the others read theirs.
      std::string text = std::string(20000 + t * 1000, 'a' + t) + std::to_string(t);
      const char* first = ReverseStr(text.c_str());
      all_have_results.arrive_and_wait();
      // The others are calling by now; this thread's result is still its own.
      if (first != reversed(text)) failures[t] = "result overwritten";
      for (int i = 0; i < 200; ++i) {
        std::string other = std::to_string(t * 1000 + i) + text.substr(0, i);
        if (ReverseStr(other.c_str()) != reversed(other)) failures[t] = "wrong result";
      }
      // A text result used as an argument of the next call on the same thread.
      const char* r = ReverseStr(text.c_str());
      if (std::string(ReverseStr(r)) != text) failures[t] = "argument from own area";
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  EXPECT_STREQ(mine, "cba");
}

TEST(ThreadAreas, AThreadThatEndsFreesItsArea) {
  ReverseStr("x");
  const std::size_t before = ThreadAreas::count();
  std::latch called(1), may_end(1);
  std::thread running([&] {
    ReverseStr("y");
    called.count_down();
    may_end.wait();
  });
  called.wait();
  EXPECT_EQ(ThreadAreas::count(), before + 1);
  may_end.count_down();
  running.join();
  for (int i = 0; i < 20; ++i) std::thread([] { ReverseStr("abc"); }).join();
  EXPECT_EQ(ThreadAreas::count(), before);
}

TEST(ThreadAreas, UnloadFreesTheAreasOfRunningThreadsAndLaterCallsGetNewOnes) {
  std::latch called(1), unloaded(1);
  std::string after;
  std::thread running([&] {
    ReverseStr("first");
    called.count_down();
    unloaded.wait();
    after = ReverseStr("again");
  });
  called.wait();
  ASSERT_GE(ThreadAreas::count(), 2u);
  vondrel::base::unload();
  EXPECT_EQ(ThreadAreas::count(), 0u);
  unloaded.count_down();
  running.join();
  EXPECT_EQ(after, "niaga");
  EXPECT_STREQ(ReverseStr("abc"), "cba");
}

}  // namespace
