// SPDX-License-Identifier: MIT
#include "net/http_body.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "net/connection.h"

namespace vondrel::net {

namespace {

constexpr std::size_t kMaxQuotedStatus = 200;

// Whether the bytes can still be the start of a status line ("HTTP/").
bool may_be_status_line(std::string_view bytes) {
  constexpr std::string_view kStart = "HTTP/";
  std::size_t n = std::min(bytes.size(), kStart.size());
  return bytes.substr(0, n) == kStart.substr(0, n);
}

// A body of exactly `length` bytes (extra bytes after it are not part of it).
bool counted(std::string_view already, int64_t length, const AnswerReceive& receive,
             const BodySink& sink, char* buffer, std::size_t capacity, Failure* why) {
  auto take =
      static_cast<std::size_t>(std::min<int64_t>(length, static_cast<int64_t>(already.size())));
  if (!sink(already.substr(0, take), why)) return false;
  int64_t remaining = length - static_cast<int64_t>(take);
  while (remaining > 0) {
    auto room = static_cast<std::size_t>(std::min<int64_t>(remaining, capacity));
    long n = receive(buffer, room, why);
    if (n < 0) return false;
    if (n == 0) {
      return fail(why,
                  "the server closed the connection " + std::to_string(remaining) +
                      " bytes before the end of the body",
                  EPROTO);
    }
    if (!sink({buffer, static_cast<std::size_t>(n)}, why)) return false;
    remaining -= n;
  }
  return true;
}

bool chunked(std::string_view already, const AnswerReceive& receive, const BodySink& sink,
             char* buffer, std::size_t capacity, Failure* why) {
  ChunkDecoder decoder;
  std::string_view input = already;
  for (;;) {
    while (!input.empty() && !decoder.done() && !decoder.malformed()) {
      if (!sink(decoder.next(input), why)) return false;
    }
    if (decoder.done()) return true;
    if (decoder.malformed()) return fail(why, "malformed chunked body", EPROTO);
    long n = receive(buffer, capacity, why);
    if (n < 0) return false;
    if (n == 0) return fail(why, "the server closed the connection before the last chunk", EPROTO);
    input = {buffer, static_cast<std::size_t>(n)};
  }
}

// A body that ends when the server closes the connection.
bool to_close(std::string_view already, const Connection& connection, const AnswerReceive& receive,
              const BodySink& sink, char* buffer, std::size_t capacity, Failure* why) {
  if (!sink(already, why)) return false;
  for (;;) {
    long n = receive(buffer, capacity, why);
    if (n < 0) return false;
    if (n == 0) break;
    if (!sink({buffer, static_cast<std::size_t>(n)}, why)) return false;
  }
  if (!connection.closed_cleanly())
    return fail(why, "the TLS stream ended without a TLS close (the body may be cut short)",
                EPROTO);
  return true;
}

}  // namespace

bool read_answer_head(const AnswerReceive& receive, char* buffer, std::size_t max_head,
                      const platform::Deadline& deadline, AnswerHead* answer, Failure* why) {
  std::size_t filled = 0;
  ResponseHeadScanner scanner;
  std::optional<std::size_t> body_at;
  for (;;) {
    if (body_at) {
      answer->head = parse_response_head({buffer, *body_at});
      if (answer->head.status < 100 || answer->head.status >= 200) break;
      std::copy(buffer + *body_at, buffer + filled, buffer);
      filled -= *body_at;
      scanner = ResponseHeadScanner();
      body_at = scanner.body_offset({buffer, filled}, false);
      continue;
    }
    // A server of another protocol (an SSH or SMTP banner) is told apart at its first bytes,
    // rather than once it has filled a head or the time is up.
    if (!may_be_status_line({buffer, filled})) return fail(why, "the answer is not HTTP", EPROTO);
    if (filled >= max_head) {
      return fail(why,
                  "the answer's head is longer than " + std::to_string(max_head >> 10) + " KiB",
                  EMSGSIZE);
    }
    if (deadline.expired()) return fail(why, "no complete answer head within the limit", ETIMEDOUT);
    long n = receive(buffer + filled, max_head - filled, why);
    if (n < 0) return false;
    filled += static_cast<std::size_t>(n);
    body_at = scanner.body_offset({buffer, filled}, n == 0);
    if (n == 0 && !body_at) {
      if (!may_be_status_line({buffer, filled})) return fail(why, "the answer is not HTTP", EPROTO);
      return fail(why,
                  filled == 0 ? "the server closed the connection without an answer"
                              : "the server closed the connection before the head",
                  EPROTO);
    }
  }
  if (answer->head.status == 0) return fail(why, "the answer is not HTTP", EPROTO);
  answer->body_at = *body_at;
  answer->filled = filled;
  return true;
}

bool has_no_body(const ResponseHead& head) {
  return head.status == 204 || head.status == 304 || (!head.chunked && head.content_length == 0);
}

bool read_body(const ResponseHead& head, std::string_view already, const Connection& connection,
               const AnswerReceive& receive, const BodySink& sink, char* buffer,
               std::size_t capacity, Failure* why) {
  if (head.status == 204 || head.status == 304) return true;  // no body, whatever the head says
  if (head.chunked) return chunked(already, receive, sink, buffer, capacity, why);
  if (head.content_length != -1)
    return counted(already, head.content_length, receive, sink, buffer, capacity, why);
  return to_close(already, connection, receive, sink, buffer, capacity, why);
}

std::string quoted_status_line(const ResponseHead& head) {
  std::string text;
  for (char c : head.status_line.substr(0, kMaxQuotedStatus))
    text.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  return text;
}

int status_failure_code(int status) {
  if (status == 404 || status == 410) return ENOENT;
  if (status == 401 || status == 403 || status == 407) return EACCES;
  return EIO;
}

}  // namespace vondrel::net
