// SPDX-License-Identifier: MIT
// The progress of a long call: when the function is called, how a cancel sticks, and which
// thread reports.
#include "base/call/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using vondrel::base::PartProgress;
using vondrel::base::Progress;

struct Calls {
  std::vector<std::pair<int64_t, int64_t>> seen;
  std::vector<std::thread::id> threads;
  int64_t cancel_at = -1;
  // Work a nested call does from inside the function: it must report nothing.
  bool nest = false;
};

int record(void* context, int64_t done, int64_t total) {
  auto* calls = static_cast<Calls*>(context);
  calls->seen.emplace_back(done, total);
  calls->threads.push_back(std::this_thread::get_id());
  if (calls->nest) {
    Progress inner;
    EXPECT_FALSE(inner.on());
  }
  return calls->cancel_at >= 0 && done >= calls->cancel_at ? 1 : 0;
}

// Sets the function for one test and takes it away again.
struct Set {
  explicit Set(Calls& calls) { vondrel::base::set_progress(record, &calls); }
  ~Set() { vondrel::base::set_progress(nullptr, nullptr); }
};

TEST(Progress, ReportsStartAtMostTenTimesASecondAndTheEnd) {
  Calls calls;
  calls.nest = true;
  Set set(calls);
  Progress progress;
  ASSERT_TRUE(progress.on());
  ASSERT_TRUE(progress.start(-1));
  // Many small blocks for about 350 ms: three or four reports in between, not one per block.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(350);
  int64_t blocks = 0;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(progress.add(10));
    ++blocks;
  }
  ASSERT_TRUE(progress.finish());
  ASSERT_GE(calls.seen.size(), 3u);
  EXPECT_LE(calls.seen.size(), 7u);
  EXPECT_EQ(calls.seen.front(), std::make_pair(int64_t{0}, int64_t{-1}));
  // An unknown total is the count done at the end.
  EXPECT_EQ(calls.seen.back(), std::make_pair(blocks * 10, blocks * 10));
  for (std::size_t i = 1; i < calls.seen.size(); ++i)
    EXPECT_GE(calls.seen[i].first, calls.seen[i - 1].first);
}

TEST(Progress, ACancelSticksAndNothingIsCalledAfterIt) {
  Calls calls;
  calls.cancel_at = 0;
  Set set(calls);
  Progress progress;
  EXPECT_FALSE(progress.start(100));
  EXPECT_TRUE(progress.cancelled());
  EXPECT_FALSE(progress.add(50));
  EXPECT_FALSE(progress.finish());
  EXPECT_EQ(calls.seen.size(), 1u);
}

TEST(Progress, IsPerThreadAndKeepsTheFunctionItStartedWith) {
  Calls calls;
  Progress before;
  EXPECT_FALSE(before.on());
  Set set(calls);
  std::thread([] { EXPECT_FALSE(Progress().on()); }).join();
  Progress progress;
  vondrel::base::set_progress(nullptr, nullptr);
  EXPECT_TRUE(progress.finish());
  EXPECT_EQ(calls.seen.size(), 1u);
}

// Helpers add their blocks; only the owner's thread calls the function, and a cancel it hears
// stops the helpers at their next block.
TEST(Progress, PartsReportThroughTheOwnersThread) {
  Calls calls;
  calls.cancel_at = 3000;
  Set set(calls);
  Progress progress;
  ASSERT_TRUE(progress.start(-1));
  PartProgress counts(progress);
  std::vector<std::thread> helpers;
  std::atomic<int> stopped{0};
  for (int k = 0; k < 3; ++k)
    helpers.emplace_back([&] {
      while (counts.add(1, false)) std::this_thread::yield();
      ++stopped;
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (counts.add(0, true) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (std::thread& t : helpers) t.join();
  EXPECT_EQ(stopped, 3);
  EXPECT_TRUE(progress.cancelled());
  for (std::thread::id id : calls.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_GE(calls.seen.back().first, 3000);
}

}  // namespace
