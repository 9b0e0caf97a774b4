// SPDX-License-Identifier: MIT
#include "net/http_text.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/call/last_error.h"
#include "base/call/progress.h"
#include "base/text/ascii.h"
#include "net/connection.h"
#include "net/http_body.h"
#include "net/http_connection.h"
#include "net/http_response.h"
#include "net/url_parts.h"
#include "platform/clock.h"

namespace vondrel::net {

namespace {

constexpr int kTimeLimitMs = 5000;
constexpr std::size_t kMaxBytes = 64 << 20;
constexpr std::size_t kMaxHead = 64 * 1024;

std::string seconds_text(int ms) { return std::to_string((ms + 999) / 1000) + " s"; }

// Receives within the call's limit, every byte counted against the bound, however few of them a
// text would keep.
class BoundedReceiver {
 public:
  BoundedReceiver(Connection& connection, const platform::Deadline& deadline, int limit_ms,
                  std::size_t max_bytes)
      : connection_(connection), deadline_(deadline), limit_ms_(limit_ms), max_bytes_(max_bytes) {}

  long receive(char* buffer, std::size_t capacity, Failure* why) {
    if (connection_.wait_event(deadline_.left_ms()) == ReceiveEvent::nothing) {
      timed_out_ = true;
      fail(why, "no complete answer within " + seconds_text(limit_ms_), ETIMEDOUT);
      return -1;
    }
    // Also once the peer has closed: the receive tells an orderly close (0) from a reset (-1),
    // which would otherwise pass for the end of the answer.
    long n = connection_.receive(buffer, capacity);
    if (n < 0) {
      fail(why, "the connection failed (reset by the server?)", ECONNRESET);
      return -1;
    }
    received_ += static_cast<std::size_t>(n);
    if (received_ > max_bytes_) {
      fail(why, "the answer is larger than " + std::to_string(max_bytes_ >> 20) + " MiB", EMSGSIZE);
      return -1;
    }
    return n;
  }

  bool timed_out() const { return timed_out_; }

 private:
  Connection& connection_;
  const platform::Deadline& deadline_;
  int limit_ms_;
  std::size_t max_bytes_;
  std::size_t received_ = 0;
  bool timed_out_ = false;
};

// Why a body that was read is still not a plain success; no reason when it is one.
Failure doubt_about(const ResponseHead& head, std::string_view body) {
  if (head.status < 200 || head.status > 299)
    return {"server answered " + quoted_status_line(head), status_failure_code(head.status)};
  if (body.empty()) return {"the answer has no body: " + quoted_status_line(head), ENODATA};
  return {};
}

}  // namespace

bool fetch_http_text(std::string_view url, int time_limit_ms, std::size_t max_bytes, Output& out,
                     Failure* why) {
  std::optional<UrlParts> parts = split_url(url, why);
  if (!parts) return false;
  if (!is_http(*parts)) return fail(why, "the URL is not http or https", EINVAL);
  const platform::Deadline deadline(time_limit_ms);

  HttpRoute route = open_http(*parts, deadline, -1, why);
  if (!route.connection) return false;
  if (!route.connection->send_all(request_start(*parts, route, "HTTP/1.0") + "\r\n",
                                  deadline.left_ms()))
    return fail(why, "cannot send the request", route.connection->send_error());

  BoundedReceiver receiver(*route.connection, deadline, time_limit_ms, max_bytes);
  AnswerReceive receive = [&receiver](char* into, std::size_t capacity, Failure* reason) {
    return receiver.receive(into, capacity, reason);
  };
  std::vector<char> buffer(kMaxHead);
  AnswerHead answer;
  if (!read_answer_head(receive, buffer.data(), buffer.size(), deadline, &answer, why))
    return false;
  const ResponseHead& head = answer.head;
  if (!head.framing_error.empty()) return fail(why, head.framing_error, EPROTO);

  // The body's bytes as they come, of its length when the head gives one.
  base::Progress progress;
  auto cancelled = [why] { return fail(why, std::string(base::kCancelledReason), ECANCELED); };
  if (!progress.start(head.chunked ? -1 : head.content_length)) return cancelled();
  std::string body;
  BodySink sink = [&](std::string_view bytes, Failure*) {
    body.append(bytes);
    return progress.add(static_cast<int64_t>(bytes.size())) || cancelled();
  };
  const std::string first_bytes(buffer.data() + answer.body_at, answer.filled - answer.body_at);
  Failure doubt;
  if (!read_body(head, first_bytes, *route.connection, receive, sink, buffer.data(), buffer.size(),
                 why)) {
    // A body that only the close can end is given as far as it came when the server holds the
    // connection open past the limit; one with a length or chunks that did not end is not.
    if (!receiver.timed_out() || head.chunked || head.content_length != -1) return false;
    doubt = {"the server kept the connection open past " + seconds_text(time_limit_ms) +
                 " (the body may be cut short)",
             ETIMEDOUT};
  }
  if (!progress.finish()) return cancelled();
  out.append(body);
  if (doubt.reason.empty()) doubt = doubt_about(head, body);
  if (body.empty()) {
    // The empty text is given when the limit ends, as it always was; the server is let go first.
    route.connection.reset();
    platform::delay(static_cast<uint32_t>(std::max(0, deadline.left_ms())));
  }
  return doubt.reason.empty() || fail(why, doubt);
}

void get_http_string(std::string_view url, Output& out) {
  Failure why;
  if (!fetch_http_text(url, kTimeLimitMs, kMaxBytes, out, &why))
    base::fail("GetHttpString", why.reason, why.code);
}

}  // namespace vondrel::net
