// SPDX-License-Identifier: MIT
#include "net/http_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "base/failure_code.h"
#include "base/last_error.h"
#include "net/connection.h"
#include "net/http_connection.h"
#include "net/http_response.h"
#include "net/url_parts.h"
#include "platform/clock.h"

namespace vondrel::net {

namespace {

constexpr int kTimeLimitMs = 5000;
constexpr std::size_t kMaxBytes = 64 << 20;

bool fail(std::string* why, std::string reason) {
  *why = std::move(reason);
  return false;
}

// Receives the whole answer until the server closes or the deadline passes (`closed` tells
// which). False when a receive fails (a reset would otherwise pass for the end of the answer) or
// more than `max_bytes` arrive, however few of them a text would keep.
bool receive_answer(Connection& connection, const platform::Deadline& deadline,
                    std::size_t max_bytes, std::string& answer, bool* closed, std::string* why) {
  char block[16384];
  *closed = false;
  for (;;) {
    ReceiveEvent event = connection.wait_event(deadline.left_ms());
    if (event == ReceiveEvent::nothing) return true;  // the time is up
    long n = connection.receive(block, sizeof block);
    if (n < 0)
      return base::fail_with(why, "the connection failed (reset by the server?)", ECONNRESET);
    if (n == 0) {
      *closed = true;
      return true;
    }
    if (answer.size() + static_cast<std::size_t>(n) > max_bytes)
      return fail(why, "the answer is larger than " + std::to_string(max_bytes >> 20) + " MiB");
    answer.append(block, static_cast<std::size_t>(n));
  }
}

}  // namespace

bool fetch_http_text(std::string_view url, int time_limit_ms, std::size_t max_bytes, Output& out,
                     std::string* why) {
  // A CR or LF in the URL would end the request line early and let the caller's text inject
  // header lines or a second request; no other control byte belongs in a URL either.
  if (text::has_control_byte(url))
    return base::fail_with(why, "the URL holds a control byte", EINVAL);
  std::optional<UrlParts> parts = split_url(url);
  if (!parts) return base::fail_with(why, "not a URL with a host", EINVAL);
  const platform::Deadline deadline(time_limit_ms);

  HttpRoute route = open_http(*parts, deadline, -1, why);
  if (!route.connection) return false;
  if (!route.connection->send_all(request_start(*parts, route, "HTTP/1.0") + "\r\n",
                                  deadline.left_ms()))
    return fail(why, "cannot send the request");

  std::string answer;
  bool closed = false;
  if (!receive_answer(*route.connection, deadline, max_bytes, answer, &closed, why)) return false;
  if (answer.empty()) {
    if (!closed) base::note_failure_code(ETIMEDOUT);
    return fail(why, closed ? "the server closed the connection without an answer"
                            : "no answer within " + std::to_string(time_limit_ms / 1000) + " s");
  }
  ResponseHeadScanner scanner;
  std::optional<std::size_t> body = scanner.body_offset(answer, true);
  if (!body) return fail(why, "the answer has no complete head");
  std::string_view text = std::string_view(answer).substr(*body);
  if (text.empty()) {
    // An empty body is the empty text, given when the limit ends, as it always was.
    platform::delay(static_cast<uint32_t>(std::max(0, deadline.left_ms())));
    return true;
  }
  out.append(text);
  return true;
}

void get_http_string(std::string_view url, Output& out) {
  base::clear_failure_code();
  std::string why;
  if (!fetch_http_text(url, kTimeLimitMs, kMaxBytes, out, &why))
    base::fail_export("GetHttpString", why, EPROTO);
}

}  // namespace vondrel::net
