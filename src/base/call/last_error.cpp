// SPDX-License-Identifier: MIT
#include "base/call/last_error.h"

#include <cstring>

#include "base/call/per_thread.h"
#include "platform/file_errors.h"
#include "platform/socket.h"

namespace vondrel::base {

namespace {

// The extra byte holds the NUL behind the longest reason.
struct Reason {
  char bytes[kMaxReasonBytes + 1];
  std::size_t size;
  int code;
};

// Each thread's reason lives in a block of its own, which the thread's end or the unload frees.
// It is released after the result areas, whose release may still record a reason; a reason
// recorded after that is kept in a new block.
using Reasons = PerThread<Reason, ReleaseOrder{1001}>;

// Set when a reason was due but there was no memory for its block: it then reads kLostReason.
thread_local bool t_reason_lost = false;
constexpr Reason kLostReason = {"out of memory", 13, ENOMEM};

// The reason is put together in a block of its own before it replaces the old one: a family may
// pass text that lies in the old reason (a host that hands GetLastErrorText's text to another
// export).
struct Line {
  char bytes[kMaxReasonBytes];
  std::size_t size = 0;

  void put(std::string_view piece) {
    for (char c : piece) {
      if (size == kMaxReasonBytes) return;
      unsigned char u = static_cast<unsigned char>(c);
      bytes[size++] = (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
  }
};

// The errno a host can act on for the platform's values of its own (the file services', the
// resolver's).
int system_code(int code) {
  if (code == 0) return kNoCode;
  if (code == platform::kNotRegularFile) return EINVAL;
  if (code == platform::kUntrustedLink || code == platform::kForeignFile) return EACCES;
  if (platform::is_resolver_error(code)) return platform::resolver_error_errno(code);
  return code;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A reason too long for the block loses its middle, never its end: a reason ends with its cause
// ("cannot remove <a long path>: Permission denied"), which must survive the longest path. Each
// side is cut at a character boundary (UTF-8 continuation bytes are 10xxxxxx).
void put_shortened(Line& line, std::string_view reason, std::size_t room) {
  constexpr std::string_view kCut = "...";
  std::size_t head = (room - kCut.size()) / 2;
  std::size_t tail_from = reason.size() - (room - kCut.size() - head);
  while (head > 0 && is_continuation(reason[head])) --head;
  while (tail_from < reason.size() && is_continuation(reason[tail_from])) ++tail_from;
  line.put(reason.substr(0, head));
  line.put(kCut);
  line.put(reason.substr(tail_from));
}

}  // namespace

constinit thread_local bool detail::t_has_reason = false;

int32_t fail(std::string_view export_name, std::string_view reason, int code) {
  Line line;
  line.put(export_name.substr(0, kMaxReasonBytes / 4));
  line.put(": ");
  const std::size_t room = kMaxReasonBytes - line.size;
  if (reason.size() > room)
    put_shortened(line, reason, room);
  else
    line.put(reason);
  // Trailing spaces (a reply's line break, say) say nothing.
  while (line.size > 0 && line.bytes[line.size - 1] == ' ') --line.size;
  detail::t_has_reason = true;
  Reason* reason_block = Reasons::get();
  t_reason_lost = !reason_block;
  if (!reason_block) return -1;
  std::memcpy(reason_block->bytes, line.bytes, line.size);
  reason_block->bytes[line.size] = '\0';
  reason_block->size = line.size;
  reason_block->code = system_code(code);
  return -1;
}

int32_t fail(std::string_view export_name, int errnum) {
  return fail(export_name, error_text(errnum), errnum);
}

std::string error_text(int errnum) {
  if (errnum == platform::kNotRegularFile) return "not a regular file";
  if (errnum == platform::kUntrustedLink)
    return "a symbolic link another user made in a shared sticky folder is not followed";
  if (errnum == platform::kForeignFile)
    return "another user's file in a shared sticky folder is not written to";
  if (platform::is_resolver_error(errnum)) return platform::resolver_error_text(errnum);
  char buf[256];
  // The GNU strerror_r returns its text, which may or may not be buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return text ? std::string(text) : "error " + std::to_string(errnum);
}

// The calling thread's last reason: its block, kLostReason when there was no memory for one, or
// null when there is none or an unload has freed its block since.
namespace {
const Reason* current_reason() {
  if (!detail::t_has_reason) return nullptr;
  return t_reason_lost ? &kLostReason : Reasons::find();
}
}  // namespace

std::string_view last_error() {
  const Reason* r = current_reason();
  return r ? std::string_view(r->bytes, r->size) : std::string_view();
}

const char* last_error_text() {
  const Reason* r = current_reason();
  return r ? r->bytes : "";
}

int last_error_code() {
  const Reason* r = current_reason();
  return r ? r->code : 0;
}

// Only the flag: the bytes stay as they are, so a text of the old reason that a host passes to
// the very call that clears it still reads whole.
void detail::clear_reason() { t_has_reason = false; }

}  // namespace vondrel::base
