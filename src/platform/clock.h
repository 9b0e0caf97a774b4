// SPDX-License-Identifier: MIT
// Time services: waiting, monotonic time, the time left before a limit, and the local wall clock
// with its time zone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vondrel::platform {

// Returns when `ms` milliseconds have passed (uninterrupted by signals). The count is taken as
// unsigned 32 bits, so -1 waits about 49.7 days.
void delay(uint32_t ms);

// Milliseconds on a monotonic clock (never jumps with the wall clock); for time limits.
int64_t monotonic_ms();

// The same clock read cheaply, to a few milliseconds (the kernel's tick): for rates and intervals
// checked once per block of a long transfer.
int64_t coarse_monotonic_ms();

// Milliseconds since boot, suspended time included.
int64_t boot_ms();

// The wall clock: seconds since 1970-01-01 00:00:00 UTC.
int64_t unix_seconds();

// A moment on the local wall clock, broken into its fields. The zone is the one the process read
// on its first conversion (TZ, else the system's zone file).
struct LocalTime {
  int year = 0, month = 0, day = 0;      // month 1 to 12
  int hour = 0, minute = 0, second = 0;  // second 60 within a leap second
  int weekday = 0;                       // 0 = Sunday
  long utc_offset = 0;                   // seconds east of UTC
};

// The local time of a moment given in seconds since 1970 (UTC); nothing when the system cannot
// express it.
std::optional<LocalTime> local_time(int64_t seconds);

// The standard-time name of the local zone ("CET") when the zone has daylight saving time this
// year, else the empty text. TZ and the zone files are read afresh first, so a changed TZ counts.
std::string standard_time_name();

// The point at which a time limit ends, on the monotonic clock. A limit below zero is "no limit":
// it never expires and its time left is -1, which poll() and every wait of the platform layer
// read as "wait as long as it takes".
class Deadline {
 public:
  static constexpr int kNoLimit = -1;

  // `limit_ms` from now; kNoLimit (any negative value) never ends.
  explicit Deadline(int64_t limit_ms)
      : end_ms_(limit_ms < 0 ? kNever : monotonic_ms() + limit_ms) {}
  static Deadline none() { return Deadline(kNoLimit); }

  bool unlimited() const { return end_ms_ == kNever; }
  bool expired() const { return !unlimited() && monotonic_ms() >= end_ms_; }

  // Milliseconds left, at least 0; -1 for no limit.
  int left_ms() const {
    if (unlimited()) return kNoLimit;
    int64_t left = std::max<int64_t>(0, end_ms_ - monotonic_ms());
    return static_cast<int>(std::min<int64_t>(left, std::numeric_limits<int>::max()));
  }

  // Milliseconds left, but no more than `cap_ms` (also for no limit).
  int left_ms(int cap_ms) const {
    int left = left_ms();
    return left < 0 ? cap_ms : std::min(left, cap_ms);
  }

  // The earlier of this limit and one `limit_ms` from now (negative: this limit alone).
  Deadline sooner(int64_t limit_ms) const {
    Deadline other(limit_ms);
    return other.end_ms_ < end_ms_ ? other : *this;
  }

 private:
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  int64_t end_ms_;
};

}  // namespace vondrel::platform
