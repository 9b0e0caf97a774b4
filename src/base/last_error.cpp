// SPDX-License-Identifier: MIT
#include "base/last_error.h"

#include <cstring>

#include "platform/file_errors.h"

namespace vondrel::base {

namespace {

// Trivially destructible on purpose: no thread-exit destructor to register (a library that is
// unloaded with dlclose must leave none behind), and readable in any phase of the process.
struct Reason {
  char bytes[kMaxReasonBytes];
  std::size_t size;
};
thread_local Reason t_reason{};

void put(std::string_view piece) {
  for (char c : piece) {
    if (t_reason.size == kMaxReasonBytes) return;
    unsigned char u = static_cast<unsigned char>(c);
    t_reason.bytes[t_reason.size++] = (u < 0x20 || u == 0x7F) ? ' ' : c;
  }
}

}  // namespace

constinit thread_local bool detail::t_has_reason = false;

int32_t fail(std::string_view export_name, std::string_view reason) {
  t_reason.size = 0;
  detail::t_has_reason = true;
  put(export_name);
  put(": ");
  put(reason);
  if (t_reason.size == kMaxReasonBytes) {
    // Cut back to the start of the character that did not fit whole (UTF-8 continuation bytes
    // are 10xxxxxx).
    std::size_t end = t_reason.size;
    while (end > 0 && (static_cast<unsigned char>(t_reason.bytes[end - 1]) & 0xC0) == 0x80) --end;
    if (end > 0 && static_cast<unsigned char>(t_reason.bytes[end - 1]) >= 0xC0) --end;
    t_reason.size = end;
  }
  // Trailing spaces (a reply's line break, say) say nothing.
  while (t_reason.size > 0 && t_reason.bytes[t_reason.size - 1] == ' ') --t_reason.size;
  return -1;
}

std::string error_text(int errnum) {
  if (errnum == platform::kNotRegularFile) return "not a regular file";
  if (errnum == platform::kUntrustedLink)
    return "a symbolic link another user made in a shared sticky folder is not followed";
  char buf[256];
  // The GNU strerror_r returns its text, which may or may not be buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return text ? std::string(text) : "error " + std::to_string(errnum);
}

std::string_view last_error() { return {t_reason.bytes, t_reason.size}; }

void detail::clear_reason() {
  t_reason.size = 0;
  t_has_reason = false;
}

}  // namespace vondrel::base
