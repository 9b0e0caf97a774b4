// SPDX-License-Identifier: MIT
#include "net/http_download.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/ascii.h"
#include "base/last_error.h"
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

// Sets the reason and gives false, for the steps of a download.
bool fail(std::string* why, std::string reason) {
  *why = std::move(reason);
  return false;
}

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
  long receive(char* buffer, std::size_t capacity, std::string* why) {
    for (;;) {
      int64_t now = platform::monotonic_ms();
      if (now - window_start_ >= limits_.window_ms) {
        if (window_got_ < limits_.window_bytes) {
          *why = "transfer slower than " + std::to_string(limits_.window_bytes) + " bytes in " +
                 std::to_string(limits_.window_ms / 1000) + " s";
          return -1;
        }
        window_start_ = now;
        window_got_ = 0;
      }
      int64_t silence_left = limits_.silence_ms - (now - last_byte_);
      if (silence_left <= 0) {
        *why = "no data from the server for " + std::to_string(limits_.silence_ms / 1000) + " s";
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
        *why = "the connection failed (reset by the server?) before the answer was complete";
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
               char* buffer, std::string_view path, std::string* why) {
  // The head's bytes are not needed once parsed: the rest of the buffer takes the body.
  std::string first_bytes(buffer + answer.body_at, answer.filled - answer.body_at);
  platform::ReplacingFile file(path);
  auto cannot_write = [&] {
    return fail(why, "cannot write " + std::string(path) + ": " + base::error_text(file.error()));
  };
  if (!file.ok()) return cannot_write();
  BodySink sink = [&](std::string_view bytes, std::string*) {
    return file.write(bytes) || cannot_write();
  };
  if (!read_body(answer.head, first_bytes, connection, receive, sink, buffer, kBufferSize, why))
    return false;
  return file.commit() || cannot_write();
}

// The parts of a URI reference (RFC 3986, section 4.1) without its fragment, as views into it.
struct Reference {
  std::optional<std::string_view> scheme, authority, query;
  std::string_view path;
};

Reference split_reference(std::string_view text) {
  Reference r;
  text = text.substr(0, text.find('#'));
  // A scheme: a letter, then letters, digits, "+", "-" or "." up to a ":" before any "/" or "?".
  std::size_t colon = text.find(':');
  if (colon != std::string_view::npos && colon > 0 && colon < text.find_first_of("/?") &&
      text::is_ascii_letter(text[0]) &&
      text.substr(0, colon).find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") ==
          std::string_view::npos) {
    r.scheme = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    std::size_t end = std::min(text.find_first_of("/?", 2), text.size());
    r.authority = text.substr(2, end - 2);
    text.remove_prefix(end);
  }
  std::size_t question = text.find('?');
  if (question != std::string_view::npos) {
    r.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  r.path = text;
  return r;
}

// A path without its "." and ".." segments (RFC 3986, section 5.2.4).
std::string remove_dot_segments(std::string_view path) {
  std::string input(path), output;
  auto drop_last_segment = [&output] {
    std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.erase(0, 3);
      drop_last_segment();
    } else if (input == "/..") {
      input = "/";
      drop_last_segment();
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      std::size_t end = input.find('/', 1);
      if (end == std::string::npos) end = input.size();
      output.append(input, 0, end);
      input.erase(0, end);
    }
  }
  return output;
}

}  // namespace

std::string download_request(const UrlParts& url, const HttpRoute& route) {
  return request_start(url, route, "HTTP/1.1") + "Accept: */*\r\nConnection: close\r\n\r\n";
}

std::string redirect_target(std::string_view from, const UrlParts& from_parts,
                            std::string_view location) {
  Reference r = split_reference(location);
  if (r.scheme) {
    std::string target = std::string(*r.scheme) + ":";
    if (r.authority) target += "//" + std::string(*r.authority);
    target += remove_dot_segments(r.path);
    if (r.query) target += "?" + std::string(*r.query);
    return target;
  }
  std::size_t authority_start = from.find("://") + 3;
  std::size_t authority_end = std::min(from.find_first_of("/?#", authority_start), from.size());
  std::string target = std::string(from_parts.scheme) + "://";
  std::string_view base_path = from_parts.path_and_query;
  std::optional<std::string_view> base_query;
  if (std::size_t question = base_path.find('?'); question != std::string_view::npos) {
    base_query = base_path.substr(question + 1);
    base_path = base_path.substr(0, question);
  }
  std::optional<std::string_view> query = r.query;
  if (r.authority) {
    target += std::string(*r.authority) + remove_dot_segments(r.path);
  } else {
    target += from.substr(authority_start, authority_end - authority_start);
    if (r.path.empty()) {
      target += base_path;
      if (!query) query = base_query;
    } else if (r.path.starts_with("/")) {
      target += remove_dot_segments(r.path);
    } else {
      // Merged with the base path up to its last "/" (RFC 3986, section 5.2.3).
      std::size_t slash = base_path.rfind('/');
      std::string merged =
          slash == std::string_view::npos ? "/" : std::string(base_path.substr(0, slash + 1));
      target += remove_dot_segments(merged + std::string(r.path));
    }
  }
  if (query) target += "?" + std::string(*query);
  return target;
}

int32_t download_file(std::string_view first_url, std::string_view path,
                      const DownloadLimits& limits, std::string* why) {
  auto failed = [why](std::string reason) {
    *why = std::move(reason);
    return -1;
  };
  std::string url(first_url);
  bool came_over_tls = false;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (int hop = 0;; ++hop) {
    // A CR or LF in the URL would end the request line early and inject header lines; other
    // control bytes would reach the server, or a proxy, as part of the target.
    if (text::has_control_byte(url))
      return fail(why, hop ? "the redirect's Location holds a control byte"
                           : "the URL holds a control byte"),
             -1;
    std::optional<UrlParts> parts = split_url(url);
    if (!parts) return failed("not a URL with a host: " + url.substr(0, 200));
    if (hop > 0) {
      bool http = parts->tls || text::equal_ignoring_case(parts->scheme, "http");
      if (!http) return failed("redirected to a URL that is not http or https");
      if (came_over_tls && !parts->tls) return failed("refused a redirect from https to http");
    }
    came_over_tls = parts->tls;

    HttpRoute route =
        open_http(*parts, platform::Deadline(limits.connect_ms), limits.handshake_ms, why);
    if (!route.connection) return -1;
    if (!route.connection->send_all(download_request(*parts, route), kSendLimitMs))
      return failed("cannot send the request");
    PacedReceiver receiver(*route.connection, limits);
    AnswerHead answer;
    AnswerReceive receive = [&receiver](char* into, std::size_t capacity, std::string* reason) {
      return receiver.receive(into, capacity, reason);
    };
    // The head may come in any number of pieces, but all within one silence limit, so a server
    // that trickles an endless head cannot hold the call.
    if (!read_answer_head(receive, buffer.get(), kMaxHead, platform::Deadline(limits.silence_ms),
                          &answer, why))
      return -1;
    const ResponseHead& head = answer.head;
    if (is_redirect(head.status)) {
      if (head.location.empty())
        return failed("server answered " + status_text(head) + " without a Location");
      if (hop >= limits.max_redirects)
        return failed("more than " + std::to_string(limits.max_redirects) + " redirects");
      url = redirect_target(url, *parts, head.location);
      continue;
    }
    if (head.status < 200 || head.status > 299)
      return failed("server answered " + status_text(head));
    // An answer whose framing is unclear could be saved cut short or with bytes that are not
    // part of it: the old file stays.
    if (!head.framing_error.empty()) return failed(head.framing_error);
    return save_body(answer, receive, *route.connection, buffer.get(), path, why) ? 0 : -1;
  }
}

int32_t download_http_file(std::string_view url, std::string_view path) {
  std::string why;
  if (download_file(url, path, DownloadLimits{}, &why) != 0)
    return base::fail("DownloadHTTPFile", why);
  return 0;
}

}  // namespace vondrel::net
