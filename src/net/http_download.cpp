// SPDX-License-Identifier: MIT
#include "net/http_download.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "base/call/last_error.h"
#include "base/call/progress.h"
#include "base/text/ascii.h"
#include "net/connection.h"
#include "net/http_body.h"
#include "net/http_connection.h"
#include "net/http_response.h"
#include "platform/clock.h"
#include "platform/replacing_file.h"

namespace vondrel::net {

namespace {

constexpr int kSendLimitMs = 10000;
constexpr std::size_t kMaxHead = 64 * 1024;
// Large enough that the network, not the number of calls, sets the pace.
constexpr std::size_t kBufferSize = 1 << 20;

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Receives under the download's limits: a transfer ends when no byte has come for silence_ms, or
// when a window of window_ms has brought fewer than window_bytes.
class PacedReceiver {
 public:
  PacedReceiver(Connection& connection, const DownloadLimits& limits)
      : connection_(connection), limits_(limits) {}

  // The count received (> 0), 0 when the peer has closed, -1 on failure with the reason.
  long receive(char* buffer, std::size_t capacity, Failure* why) {
    for (;;) {
      int64_t now = platform::monotonic_ms();
      if (now - window_start_ >= limits_.window_ms) {
        if (window_got_ < limits_.window_bytes) {
          fail(why,
               "transfer slower than " + std::to_string(limits_.window_bytes) + " bytes in " +
                   std::to_string(limits_.window_ms / 1000) + " s",
               ETIMEDOUT);
          return -1;
        }
        window_start_ = now;
        window_got_ = 0;
      }
      int64_t silence_left = limits_.silence_ms - (now - last_byte_);
      if (silence_left <= 0) {
        fail(why, "no data from the server for " + std::to_string(limits_.silence_ms / 1000) + " s",
             ETIMEDOUT);
        return -1;
      }
      int64_t window_left = limits_.window_ms - (now - window_start_);
      ReceiveEvent event =
          connection_.wait_event(static_cast<int>(std::min(silence_left, window_left)));
      if (event == ReceiveEvent::nothing) continue;
      // Also once the peer has closed: the receive tells an orderly close (0) from a reset or
      // another failure (-1), which cuts the answer short and must not pass for its end.
      long n = connection_.receive(buffer, capacity);
      if (n < 0) {
        fail(why, "the connection failed (reset by the server?) before the answer was complete",
             ECONNRESET);
        return -1;
      }
      if (n == 0) return 0;
      last_byte_ = platform::monotonic_ms();
      window_got_ += n;
      return n;
    }
  }

 private:
  Connection& connection_;
  const DownloadLimits& limits_;
  int64_t last_byte_ = platform::monotonic_ms();
  int64_t window_start_ = last_byte_;
  int64_t window_got_ = 0;
};

// The text of a status for a reason: "404 Not Found", kept short.
std::string status_text(const ResponseHead& head) {
  std::string text = std::to_string(head.status);
  if (!head.reason.empty()) text += " " + std::string(head.reason.substr(0, 100));
  return text;
}

// Saves the body of a 2xx answer as the file at `path`, framed as its head says, replacing what
// was there only once the whole body has arrived.
bool save_body(const AnswerHead& answer, const AnswerReceive& receive, Connection& connection,
               char* buffer, std::string_view path, Failure* why) {
  // The head's bytes are not needed once parsed: the rest of the buffer takes the body.
  std::string first_bytes(buffer + answer.body_at, answer.filled - answer.body_at);
  platform::ReplacingFile file(path);
  auto cannot_write = [&] {
    return fail(why, "cannot write " + std::string(path) + ": " + base::error_text(file.error()),
                file.error());
  };
  if (!file.ok()) return cannot_write();
  // The body's bytes as they are written; its length when the head gives one. The last report
  // comes before the file takes its place, so a cancel then still keeps the old file.
  const ResponseHead& head = answer.head;
  base::Progress progress;
  auto cancelled = [why] { return fail(why, std::string(base::kCancelledReason), ECANCELED); };
  if (!progress.start(head.chunked ? -1 : head.content_length)) return cancelled();
  BodySink sink = [&](std::string_view bytes, Failure*) {
    if (!file.write(bytes)) return cannot_write();
    return progress.add(static_cast<int64_t>(bytes.size())) || cancelled();
  };
  if (!read_body(head, first_bytes, connection, receive, sink, buffer, kBufferSize, why))
    return false;
  if (!progress.finish()) return cancelled();
  return file.commit() || cannot_write();
}

// The download's hops: the URL, then each redirect's target, until an answer is saved or fails.
bool fetch_to_file(std::string url, std::string_view path, const DownloadLimits& limits,
                   Failure* why) {
  bool came_over_tls = false;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (int hop = 0;; ++hop) {
    Failure refusal;
    std::optional<UrlParts> parts = split_url(url, &refusal);
    // The caller's URL is an argument refused; a redirect's, the server's fault.
    if (!parts && hop == 0) return fail(why, refusal);
    if (!parts) return fail(why, "the redirect's target: " + refusal.reason, EPROTO);
    if (!is_http(*parts)) {
      return hop ? fail(why, "redirected to a URL that is not http or https", EPROTO)
                 : fail(why, "the URL is not http or https", EINVAL);
    }
    if (came_over_tls && !parts->tls)
      return fail(why, "refused a redirect from https to http", EPERM);
    came_over_tls = parts->tls;

    HttpRoute route =
        open_http(*parts, platform::Deadline(limits.connect_ms), limits.handshake_ms, why);
    if (!route.connection) return false;
    if (!route.connection->send_all(download_request(*parts, route), kSendLimitMs))
      return fail(why, "cannot send the request", route.connection->send_error());
    PacedReceiver receiver(*route.connection, limits);
    AnswerHead answer;
    AnswerReceive receive = [&receiver](char* into, std::size_t capacity, Failure* reason) {
      return receiver.receive(into, capacity, reason);
    };
    // The head may come in any number of pieces, but all within one silence limit, so a server
    // that trickles an endless head cannot hold the call.
    if (!read_answer_head(receive, buffer.get(), kMaxHead, platform::Deadline(limits.silence_ms),
                          &answer, why))
      return false;
    const ResponseHead& head = answer.head;
    if (is_redirect(head.status)) {
      if (head.location.empty())
        return fail(why, "server answered " + status_text(head) + " without a Location", EPROTO);
      if (hop >= limits.max_redirects)
        return fail(why, "more than " + std::to_string(limits.max_redirects) + " redirects", ELOOP);
      url = redirect_target(url, *parts, head.location);
      continue;
    }
    if (head.status < 200 || head.status > 299)
      return fail(why, "server answered " + status_text(head), status_failure_code(head.status));
    // An answer whose framing is unclear could be saved cut short or with bytes that are not
    // part of it: the old file stays.
    if (!head.framing_error.empty()) return fail(why, head.framing_error, EPROTO);
    return save_body(answer, receive, *route.connection, buffer.get(), path, why);
  }
}

}  // namespace

std::string download_request(const UrlParts& url, const HttpRoute& route) {
  return request_start(url, route, "HTTP/1.1") + "Accept: */*\r\nConnection: close\r\n\r\n";
}

int32_t download_file(std::string_view url, std::string_view path, const DownloadLimits& limits,
                      Failure* why) {
  return fetch_to_file(std::string(url), path, limits, why) ? 0 : -1;
}

int32_t download_http_file(std::string_view url, std::string_view path) {
  Failure why;
  if (download_file(url, path, DownloadLimits{}, &why) != 0)
    return base::fail("DownloadHTTPFile", why.reason, why.code);
  return 0;
}

}  // namespace vondrel::net
