// SPDX-License-Identifier: MIT
// Progress of a long call and its cancelling, through the function the calling thread set.
//
// A family that moves many bytes keeps one Progress for the call and counts each block:
//
//   base::Progress progress;
//   if (!progress.start(size)) return base::cancelled("CountLines");
//   while (...) {
//     ...read a block of n bytes...
//     if (!progress.add(n)) return base::cancelled("CountLines");
//   }
//   if (!progress.finish()) return base::cancelled("CountLines");
//
// The function is called with done 0 by start, at most about ten times a second by add, and once
// with done == total by finish; a non-zero return cancels the call. Without a function every
// step is a test of one pointer. Only the thread that made the Progress may use it: threads that
// work for it hand their counts to that thread (see PartProgress), which alone calls the function.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace vondrel::base {

// int fn(void* context, int64_t done, int64_t total): non-zero cancels.
using ProgressFunction = int (*)(void* context, int64_t done, int64_t total);

// Sets the calling thread's function and its context; a null function sets none. A call already
// under way keeps the function it started with.
void set_progress(ProgressFunction fn, void* context);

inline constexpr std::string_view kCancelledReason = "cancelled by the progress function";

// Records the cancel as the calling thread's failure reason, with ECANCELED, and gives -1 like
// fail().
int32_t cancelled(std::string_view export_name);

// Least time between two calls of the function while bytes move.
inline constexpr int64_t kProgressIntervalMs = 100;

namespace detail {
struct ProgressSetting {
  ProgressFunction fn = nullptr;
  void* context = nullptr;
  // While the function runs: exports it calls report nothing, so they cannot recurse into it.
  bool in_function = false;
};
extern constinit thread_local ProgressSetting t_progress;
}  // namespace detail

class Progress {
 public:
  // Takes the calling thread's function, if one is set and it is not the function that is
  // calling us.
  Progress() {
    const detail::ProgressSetting& s = detail::t_progress;
    if (s.fn && !s.in_function) [[unlikely]] {
      fn_ = s.fn;
      context_ = s.context;
    }
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Whether a function is called; false makes every step below a no-op that returns true.
  bool on() const { return fn_ != nullptr; }
  bool cancelled() const { return cancelled_; }

  // The first report: done 0 of `total` bytes (-1: not known). False when cancelled.
  bool start(int64_t total) {
    if (!fn_) [[likely]]
      return true;
    total_ = total;
    return report();
  }

  // `n` more bytes done. False once cancelled.
  bool add(int64_t n) {
    if (!fn_) [[likely]]
      return true;
    done_ += n;
    return tick();
  }
  // `done` bytes done in all; a count below the last one is not reported (done never goes back).
  bool reach(int64_t done) {
    if (!fn_) [[likely]]
      return true;
    if (done > done_) done_ = done;
    return tick();
  }
  // The last report: done == total, the total being the count done (which differs from the one
  // given to start only for a file that changed while it was read). False when cancelled: the
  // call has done its work by then, so callers make this report before they put the result in
  // place, and take it back.
  bool finish();
  // The same, with `done` bytes done in all (the sum of threads that worked for the call).
  bool finish(int64_t done) {
    if (done > done_) done_ = done;
    return finish();
  }

 private:
  bool tick();
  bool report();

  ProgressFunction fn_ = nullptr;
  void* context_ = nullptr;
  int64_t done_ = 0;
  int64_t total_ = -1;
  int64_t last_ms_ = 0;
  bool cancelled_ = false;
};

// The counts of threads that work on parts of one call for its Progress. Workers add their bytes
// and look whether to stop; the thread that owns the Progress reports the sum as it goes.
class PartProgress {
 public:
  explicit PartProgress(Progress& progress) : progress_(progress) {}

  // After a block of `n` bytes on any thread; `owner` says it is the Progress's own thread. False
  // once the call is cancelled, which every thread then sees within its next block.
  bool add(int64_t n, bool owner) {
    if (!progress_.on()) [[likely]]
      return true;
    const int64_t sum = done_.fetch_add(n, std::memory_order_relaxed) + n;
    if (owner && !progress_.reach(sum)) stop_.store(true, std::memory_order_relaxed);
    return !stop_.load(std::memory_order_relaxed);
  }
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  // The last report, once every thread is done: the sum of all their bytes.
  bool finish() { return progress_.finish(done_.load(std::memory_order_relaxed)); }

 private:
  Progress& progress_;
  // Lines of their own: every thread writes the count, and reads the flag at every block.
  alignas(64) std::atomic<int64_t> done_{0};
  alignas(64) std::atomic<bool> stop_{false};
};

}  // namespace vondrel::base
