// SPDX-License-Identifier: MIT
// Reading an HTTP answer off a connection, shared by the text fetch and the file download: the
// head of the final answer (interim 1xx answers skipped), then the body framed as that head says
// (RFC 9112, section 6.3), handed to the caller's sink run by run. The caller decides how bytes
// are received (its time limits) and where the body goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/failure.h"
#include "net/http_response.h"
#include "platform/clock.h"

namespace vondrel::net {

class Connection;

// Receives the next bytes of the answer into the buffer: their count (> 0), 0 when the peer has
// closed in order, -1 on failure with the reason.
using AnswerReceive = std::function<long(char* buffer, std::size_t capacity, Failure* why)>;

// Takes the next run of the body; false with the reason when it cannot.
using BodySink = std::function<bool(std::string_view bytes, Failure* why)>;

// A final answer's head at the buffer's start, and the bytes of the body received with it.
struct AnswerHead {
  ResponseHead head;
  std::size_t body_at = 0;  // where the body begins in the buffer
  std::size_t filled = 0;   // bytes in the buffer
};

// Reads the head of the final answer into `buffer` (at least `max_head` bytes), which may come in
// any number of pieces, within `deadline`. Interim (1xx) answers before it are skipped. Bytes that
// cannot begin a status line ("SSH-2.0-...") fail at once (EPROTO), as does a head longer than
// `max_head` (EMSGSIZE).
bool read_answer_head(const AnswerReceive& receive, char* buffer, std::size_t max_head,
                      const platform::Deadline& deadline, AnswerHead* answer, Failure* why);

// Whether the head announces no body at all: a 204 or 304, or a Content-Length of 0.
bool has_no_body(const ResponseHead& head);

// Hands the body of an answer with this head to `sink`: `already` (the bytes that came with the
// head) first, then what `receive` brings into `buffer`. Chunked coding wins over Content-Length;
// without either the body ends when the peer closes, which over TLS must be a TLS close. A body
// cut short or a malformed chunk fails it (EPROTO), as does a failed receive or sink.
bool read_body(const ResponseHead& head, std::string_view already, const Connection& connection,
               const AnswerReceive& receive, const BodySink& sink, char* buffer,
               std::size_t capacity, Failure* why);

// The status line for a reason, its control bytes shown as "?" and kept short.
std::string quoted_status_line(const ResponseHead& head);

// The errno value that an answer's status other than 2xx stands for: ENOENT for 404 and 410,
// EACCES for 401, 403 and 407, EIO for any other.
int status_failure_code(int status);

}  // namespace vondrel::net
