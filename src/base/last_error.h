// SPDX-License-Identifier: MIT
// Why the calling thread's last export call failed.
//
// The C interface clears the reason at the start of every export call (GetLastErrorText aside), so
// after a call that worked it is empty. A family that fails records one line, "<Export>: <reason>",
// and gives its failure result:
//
//   if (!file.write(text)) return base::fail("SaveFile", base::error_text(file.error()));
//
// The reason is kept per thread in a fixed block that needs no destructor, so it can be set and
// read at any time: during another thread's call, at process exit or after unload.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::base {

// Longest reason kept, in bytes; a longer one is cut at a character boundary.
inline constexpr std::size_t kMaxReasonBytes = 480;

// Records "<export_name>: <reason>" as the calling thread's reason (line breaks and other control
// bytes become spaces) and returns -1.
int32_t fail(std::string_view export_name, std::string_view reason);

// strerror_r's text for errnum (thread-safe).
std::string error_text(int errnum);

// The calling thread's last reason, or empty. Valid until the thread's next fail/clear.
std::string_view last_error();

namespace detail {
// Whether the calling thread has a reason: one byte beside the reason's block, so that the
// clearing every export call does costs a load and a test, not a write to the block.
extern constinit thread_local bool t_has_reason;
void clear_reason();
}  // namespace detail

inline void clear_last_error() {
  if (detail::t_has_reason) [[unlikely]]
    detail::clear_reason();
}

}  // namespace vondrel::base
