// SPDX-License-Identifier: MIT
// Why the calling thread's last export call failed.
//
// The C interface clears the reason at the start of every export call (GetLastErrorText and the
// other readers of the last call aside), so after a call that worked it is empty. A family that
// fails records one line, "<Export>: <reason>", with an errno value that classifies it, and gives
// its failure result:
//
//   if (!file.write(text)) return base::fail("SaveFile", file.error());  // the system's text
//   if (name.empty()) return base::fail("KillProcess", "no process name", EINVAL);
//
// A reason without a code of its own gets kNoCode (EIO): every failure has a code, so a host can
// branch on it without reading the text. Pass a better one wherever one fits: ENOENT, EACCES and
// the other file errors as the system gave them, EINVAL for an argument the export refuses,
// ETIMEDOUT, ECONNREFUSED and the like for a connection, EPROTO for a peer that broke its
// protocol.
//
// The reason is kept per thread in a block of its own (base::PerThread), made at the thread's
// first failure and freed when the thread ends or the library unloads, so it can be set and read
// at any time: during another thread's call, at process exit, or after an unload (which forgets
// the reasons recorded before it). It is also the text GetLastErrorText hands out,
// NUL-terminated in place, so reading it leaves the result area (and so the last text result)
// alone. When there is no memory for the block, the reason reads "out of memory" (ENOMEM).
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::base {

// Longest reason kept, in bytes; a longer one loses its middle (cut at character boundaries), so
// that its end, the cause, is kept.
inline constexpr std::size_t kMaxReasonBytes = 480;

// The code of a reason that names none.
inline constexpr int kNoCode = EIO;

// Records "<export_name>: <reason>" as the calling thread's reason (line breaks and other control
// bytes become spaces) with `code`, and returns -1. A code of 0 counts as kNoCode, so a failure
// never reads as a success; the platform's own values (the file services', the resolver's) become
// the errno nearest to them.
int32_t fail(std::string_view export_name, std::string_view reason, int code = kNoCode);

// The same with error_text(errnum) as the reason and errnum as the code.
int32_t fail(std::string_view export_name, int errnum);

// strerror_r's text for errnum (thread-safe), or the platform's words for a value of its own.
std::string error_text(int errnum);

// The calling thread's last reason, or empty. Valid until the thread's next fail/clear.
std::string_view last_error();

// The calling thread's last reason NUL-terminated, or "" when there is none; valid as long as
// last_error().
const char* last_error_text();

// The errno value recorded with the calling thread's last reason; 0 when there is none.
int last_error_code();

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
