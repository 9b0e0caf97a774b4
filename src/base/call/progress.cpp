// SPDX-License-Identifier: MIT
#include "base/call/progress.h"

#include <cerrno>

#include "base/call/last_error.h"
#include "platform/clock.h"

namespace vondrel::base {

constinit thread_local detail::ProgressSetting detail::t_progress{};

void set_progress(ProgressFunction fn, void* context) {
  detail::t_progress.fn = fn;
  detail::t_progress.context = fn ? context : nullptr;
}

int32_t cancelled(std::string_view export_name) {
  return fail(export_name, kCancelledReason, ECANCELED);
}

bool Progress::report() {
  if (cancelled_) return false;
  // Calls start at most every kProgressIntervalMs; a function slower than that is called again at
  // the next block, the work's pace set by it.
  last_ms_ = platform::coarse_monotonic_ms();
  detail::ProgressSetting& s = detail::t_progress;
  const bool outer = s.in_function;
  s.in_function = true;
  const int answer = fn_(context_, done_, total_);
  s.in_function = outer;
  cancelled_ = answer != 0;
  return !cancelled_;
}

bool Progress::tick() {
  if (cancelled_) return false;
  // A coarse clock: a few nanoseconds per block, and a resolution of a few milliseconds, which is
  // all a tenth of a second needs.
  if (platform::coarse_monotonic_ms() - last_ms_ < kProgressIntervalMs) return true;
  return report();
}

bool Progress::finish() {
  if (!fn_) return true;
  // What was done is the total: a file that shrank or grew while it was read was done whole.
  total_ = done_;
  return report();
}

}  // namespace vondrel::base
