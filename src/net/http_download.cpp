#include "net/http_download.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/ascii.h"
#include "base/last_error.h"
#include "net/connection.h"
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
      if (event == ReceiveEvent::closed) return 0;
      long n = connection_.receive(buffer, capacity);
      if (n < 0) {
        *why = "the connection failed";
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

// The body into the file: what came with the head first, then receives straight into the buffer.
class BodyCopy {
 public:
  BodyCopy(PacedReceiver& receiver, platform::ReplacingFile& file, std::string_view path,
           char* buffer)
      : receiver_(receiver), file_(file), path_(path), buffer_(buffer) {}

  bool write(std::string_view bytes, std::string* why) {
    if (file_.write(bytes)) return true;
    *why = "cannot write " + std::string(path_) + ": " + base::error_text(file_.error());
    return false;
  }

  // A body of exactly `length` bytes (extra bytes after it are not part of it).
  bool counted(std::string_view already, int64_t length, std::string* why) {
    auto take =
        static_cast<std::size_t>(std::min<int64_t>(length, static_cast<int64_t>(already.size())));
    if (!write(already.substr(0, take), why)) return false;
    int64_t remaining = length - static_cast<int64_t>(take);
    while (remaining > 0) {
      auto capacity = static_cast<std::size_t>(std::min<int64_t>(remaining, kBufferSize));
      long n = receiver_.receive(buffer_, capacity, why);
      if (n < 0) return false;
      if (n == 0) {
        *why = "the server closed the connection " + std::to_string(remaining) +
               " bytes before the end of the body";
        return false;
      }
      if (!write({buffer_, static_cast<std::size_t>(n)}, why)) return false;
      remaining -= n;
    }
    return true;
  }

  bool chunked(std::string_view already, std::string* why) {
    ChunkDecoder decoder;
    std::string_view input = already;
    for (;;) {
      while (!input.empty() && !decoder.done() && !decoder.malformed()) {
        if (!write(decoder.next(input), why)) return false;
      }
      if (decoder.done()) return true;
      if (decoder.malformed()) {
        *why = "malformed chunked body";
        return false;
      }
      long n = receiver_.receive(buffer_, kBufferSize, why);
      if (n < 0) return false;
      if (n == 0) {
        *why = "the server closed the connection before the last chunk";
        return false;
      }
      input = {buffer_, static_cast<std::size_t>(n)};
    }
  }

  // A body that ends when the server closes the connection.
  bool to_close(std::string_view already, Connection& connection, std::string* why) {
    if (!write(already, why)) return false;
    for (;;) {
      long n = receiver_.receive(buffer_, kBufferSize, why);
      if (n < 0) return false;
      if (n == 0) break;
      if (!write({buffer_, static_cast<std::size_t>(n)}, why)) return false;
    }
    if (!connection.closed_cleanly()) {
      *why = "the TLS stream ended without a TLS close (the body may be cut short)";
      return false;
    }
    return true;
  }

 private:
  PacedReceiver& receiver_;
  platform::ReplacingFile& file_;
  std::string_view path_;
  char* buffer_;
};

// The text of a status for a reason: "404 Not Found", kept short.
std::string status_text(const ResponseHead& head) {
  std::string text = std::to_string(head.status);
  if (!head.reason.empty()) text += " " + std::string(head.reason.substr(0, 100));
  return text;
}

}  // namespace

std::string download_request(const UrlParts& url) {
  std::string request = "GET " + request_target(url) + " HTTP/1.1\r\nAccept: */*\r\nHost: ";
  request += host_header(url);
  if (url.has_user_info) request += "\r\nAuthorization: " + basic_authorization(url);
  request += "\r\nConnection: close\r\n\r\n";
  return request;
}

std::string redirect_target(std::string_view from, const UrlParts& from_parts,
                            std::string_view location) {
  // A scheme: letters, digits, "+", "-", "." from a letter up to ":".
  std::size_t colon = location.find(':');
  if (colon != std::string_view::npos && colon > 0 && text::is_ascii_letter(location[0]) &&
      location.substr(0, colon).find_first_not_of(
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") ==
          std::string_view::npos) {
    return std::string(location);
  }
  std::string scheme(from_parts.scheme);
  if (location.starts_with("//")) return scheme + ":" + std::string(location);
  std::size_t authority_start = from.find("://") + 3;
  std::size_t authority_end = from.find_first_of("/?#", authority_start);
  std::string origin(from.substr(0, authority_end));
  if (location.starts_with("/")) return origin + std::string(location);
  std::string_view path = from_parts.path_and_query;
  path = path.substr(0, path.find('?'));
  std::size_t slash = path.rfind('/');
  std::string folder =
      slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
  if (location.starts_with("?")) folder = path.empty() ? "/" : std::string(path);
  return origin + folder + std::string(location);
}

int32_t download_file(std::string_view first_url, std::string_view path,
                      const DownloadLimits& limits, std::string* why) {
  auto failed = [&](std::string reason) {
    *why = std::move(reason);
    return -1;
  };
  std::string url(first_url);
  bool came_over_tls = false;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  for (int hop = 0;; ++hop) {
    // A CR or LF in the URL would end the request line early and inject header lines.
    if (text::has_line_break(url)) return failed("the URL holds a line break");
    std::optional<UrlParts> parts = split_url(url);
    if (!parts) return failed("not a URL with a host: " + url.substr(0, 200));
    if (hop > 0) {
      bool http = parts->tls || text::equal_ignoring_case(parts->scheme, "http");
      if (!http) return failed("redirected to a URL that is not http or https");
      if (came_over_tls && !parts->tls) return failed("refused a redirect from https to http");
    }
    came_over_tls = parts->tls;

    std::string reason;
    std::unique_ptr<Connection> connection =
        Connection::open(parts->host, parts->port, limits.connect_ms,
                         parts->tls ? Security::tls : Security::plain, &reason);
    if (!connection) return failed(reason);
    if (!connection->send_all(download_request(*parts), kSendLimitMs))
      return failed("cannot send the request");

    // The head may come in any number of pieces, but all within one silence limit, so a server
    // that trickles an endless head cannot hold the call. The buffer's start holds it until
    // complete; interim (1xx) answers before it are skipped.
    PacedReceiver receiver(*connection, limits);
    const platform::Deadline head_deadline(limits.silence_ms);
    std::size_t filled = 0;
    ResponseHeadScanner scanner;
    std::optional<std::size_t> body_at;
    ResponseHead head;
    for (;;) {
      if (body_at) {
        head = parse_response_head({buffer.get(), *body_at});
        if (head.status < 100 || head.status >= 200) break;
        std::copy(buffer.get() + *body_at, buffer.get() + filled, buffer.get());
        filled -= *body_at;
        scanner = ResponseHeadScanner();
        body_at = scanner.body_offset({buffer.get(), filled}, false);
        continue;
      }
      if (filled >= kMaxHead) return failed("the answer's head is longer than 64 KiB");
      if (head_deadline.expired()) return failed("no complete answer head within the limit");
      long n = receiver.receive(buffer.get() + filled, kMaxHead - filled, &reason);
      if (n < 0) return failed(reason);
      filled += static_cast<std::size_t>(n);
      body_at = scanner.body_offset({buffer.get(), filled}, n == 0);
      if (n == 0 && !body_at) return failed("the server closed the connection before the head");
    }
    if (head.status == 0) return failed("the answer is not HTTP");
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

    // The head's bytes are not needed once parsed: the rest of the buffer takes the body.
    std::string first_bytes(buffer.get() + *body_at, filled - *body_at);
    platform::ReplacingFile file(path);
    if (!file.ok())
      return failed("cannot write " + std::string(path) + ": " + base::error_text(file.error()));
    BodyCopy body(receiver, file, path, buffer.get());
    bool whole = true;
    if (head.status == 204 || head.status == 304) {
      // No body, whatever the head says.
    } else if (head.content_length != -1) {
      whole = body.counted(first_bytes, head.content_length, &reason);
    } else if (head.chunked) {
      whole = body.chunked(first_bytes, &reason);
    } else {
      whole = body.to_close(first_bytes, *connection, &reason);
    }
    if (!whole) return failed(reason);
    if (!file.commit())
      return failed("cannot write " + std::string(path) + ": " + base::error_text(file.error()));
    return 0;
  }
}

int32_t download_http_file(std::string_view url, std::string_view path) {
  std::string why;
  if (download_file(url, path, DownloadLimits{}, &why) != 0)
    return base::fail("DownloadHTTPFile", why);
  return 0;
}

}  // namespace vondrel::net
