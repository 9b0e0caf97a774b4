// SPDX-License-Identifier: MIT
// A progress function for tests: set on the calling thread for its lifetime, it records every
// call and can cancel once `done` reaches a given count.
//
// Until it cancels, each call may pause a little longer than the reporting interval, so the
// next block is reported at once: a cancel then lands mid-way through a call's work however fast
// the machine moves its bytes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "vondrel.h"

namespace vondrel::test {

class ProgressRecorder {
 public:
  struct Call {
    int64_t done, total;
    std::thread::id thread;
  };

  // Cancels at the first call with done >= cancel_at (-1: never); pauses before that when
  // `step_by_block`.
  explicit ProgressRecorder(int64_t cancel_at = -1, bool step_by_block = false)
      : cancel_at_(cancel_at), step_by_block_(step_by_block) {
    vondrel_set_progress(&ProgressRecorder::called, this);
  }
  ~ProgressRecorder() { vondrel_set_progress(nullptr, nullptr); }
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  const std::vector<Call>& calls() const { return calls_; }
  int64_t last_done() const { return calls_.empty() ? -1 : calls_.back().done; }

  // What every call's reports must be: a first call with done 0, done never going back, all on
  // this thread; a call that ran to its end ends with done == total == `total`.
  void expect_well_formed(int64_t total, bool ran_to_end = true) const {
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.front().done, 0);
    for (std::size_t i = 0; i < calls_.size(); ++i) {
      EXPECT_EQ(calls_[i].thread, thread_) << "call " << i;
      if (i > 0) {
        EXPECT_GE(calls_[i].done, calls_[i - 1].done) << "call " << i;
      }
    }
    if (ran_to_end) {
      EXPECT_EQ(calls_.back().done, total);
      EXPECT_EQ(calls_.back().total, total);
    }
  }

 private:
  static int called(void* context, int64_t done, int64_t total) {
    auto* self = static_cast<ProgressRecorder*>(context);
    self->calls_.push_back({done, total, std::this_thread::get_id()});
    if (self->cancel_at_ >= 0 && done >= self->cancel_at_) return 1;
    if (self->step_by_block_) std::this_thread::sleep_for(std::chrono::milliseconds(110));
    return 0;
  }

  int64_t cancel_at_;
  bool step_by_block_;
  std::thread::id thread_ = std::this_thread::get_id();
  std::vector<Call> calls_;
};

}  // namespace vondrel::test
