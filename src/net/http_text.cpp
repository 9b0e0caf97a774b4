#include "net/http_text.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/ascii.h"
#include "net/connection.h"
#include "net/http_response.h"
#include "net/url_parts.h"
#include "platform/clock.h"

namespace vondrel::net {

namespace {

constexpr int kPollMs = 10;
constexpr int kTimeLimitMs = 5000;
constexpr std::size_t kMaxBytes = 64 << 20;

// Appends one received block up to its first zero byte, as a text would hold it.
void append_block(const char* block, long n, std::string& text) {
  const void* zero = std::memchr(block, 0, static_cast<std::size_t>(n));
  text.append(block, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - block)
                          : static_cast<std::size_t>(n));
}

// Reads until the server closes, a receive fails, the deadline passes or the bound is passed
// (false then).
bool read_to_close(Connection& connection, const platform::Deadline& deadline,
                   std::size_t max_bytes, std::string& text) {
  char block[16384];
  for (;;) {
    if (connection.wait_event(deadline.left_ms()) != ReceiveEvent::data) return true;
    long n = connection.receive(block, sizeof block);
    if (n <= 0) return true;
    append_block(block, n, text);
    if (text.size() > max_bytes) return false;
  }
}

}  // namespace

void fetch_http_text(std::string_view url, int time_limit_ms, std::size_t max_bytes, Output& out) {
  // A CR or LF in the URL would end the request line early and let the caller's text inject
  // header lines or a second request.
  if (text::has_line_break(url)) return;
  std::optional<UrlParts> parts = split_url(url);
  if (!parts) return;
  const platform::Deadline deadline(time_limit_ms);

  std::unique_ptr<Connection> connection = Connection::open(
      parts->host, parts->port, deadline.left_ms(), parts->tls ? Security::tls : Security::plain);
  if (!connection) return;
  std::string request =
      "GET " + request_target(*parts) + " HTTP/1.0\r\nHost: " + host_header(*parts) + "\r\n";
  if (parts->has_user_info) request += "Authorization: " + basic_authorization(*parts) + "\r\n";
  request += "\r\n";
  if (!connection->send_all(request, deadline.left_ms())) return;

  std::string response;
  for (;;) {
    int left = deadline.left_ms();
    if (left == 0) return;
    ReceiveEvent event = connection->wait_event(std::min(kPollMs, left));
    if (event == ReceiveEvent::data) {
      if (!read_to_close(*connection, deadline, max_bytes, response)) return;
      ResponseHeadScanner scanner;
      std::optional<std::size_t> body = scanner.body_offset(response, true);
      if (!body) return;
      if (*body < response.size()) {
        out.append(std::string_view(response).substr(*body));
        return;
      }
      // An empty body: like a closed connection, this waits out the limit.
    } else if (event == ReceiveEvent::closed) {
      // Nothing more can come; like the empty body, this waits out the limit.
      platform::delay(static_cast<uint32_t>(std::min(kPollMs, left)));
    }
  }
}

void get_http_string(std::string_view url, Output& out) {
  fetch_http_text(url, kTimeLimitMs, kMaxBytes, out);
}

}  // namespace vondrel::net
