#include "net/http_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "net/connection.h"
#include "net/url_parts.h"
#include "platform/clock.h"

namespace vondrel::net {

namespace {

constexpr int kPollMs = 10;

// Appends one received block up to its first zero byte, as a text would hold it.
void append_block(const char* block, long n, Output& out) {
  const void* zero = std::memchr(block, 0, static_cast<std::size_t>(n));
  out.append({block, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - block)
                          : static_cast<std::size_t>(n)});
}

// Reads until the server closes, a receive fails, or the deadline passes.
void read_to_close(Connection& connection, int64_t deadline, Output& out) {
  char block[4096];
  for (;;) {
    int left = static_cast<int>(std::max<int64_t>(0, deadline - platform::monotonic_ms()));
    if (connection.wait_event(left) != ReceiveEvent::data) return;
    long n = connection.receive(block, sizeof block);
    if (n <= 0) return;
    append_block(block, n, out);
  }
}

}  // namespace

void fetch_http_text(std::string_view url, uint16_t port, int time_limit_ms, Output& out) {
  // A CR or LF in the URL would end the request line early and let the caller's text inject
  // header lines or a second request.
  if (url.find_first_of("\r\n") != std::string_view::npos) return;
  const int64_t deadline = platform::monotonic_ms() + time_limit_ms;
  auto time_left = [&] {
    return static_cast<int>(std::max<int64_t>(0, deadline - platform::monotonic_ms()));
  };

  std::string_view host = host_part(url).value_or(std::string_view());
  std::unique_ptr<Connection> connection = Connection::open(host, port, time_left());
  if (!connection) return;
  std::string request;
  request.reserve(url.size() + 15);
  request.append("GET ").append(url).append(" HTTP/1.0\r\n\r\n");
  if (!connection->send_all(request, time_left())) return;

  const std::size_t start = out.size();
  while (out.size() == start) {
    int left = time_left();
    if (left == 0) return;
    ReceiveEvent event = connection->wait_event(std::min(kPollMs, left));
    if (event == ReceiveEvent::data) {
      read_to_close(*connection, deadline, out);
      std::string_view response = out.view().substr(start);
      std::size_t blank = response.find("\n\r");
      if (blank != std::string_view::npos) {
        std::size_t body = std::min(blank + 3, response.size());
        std::memmove(out.data() + start, out.data() + start + body, response.size() - body);
        out.truncate(out.size() - body);
      }
    } else if (event == ReceiveEvent::closed) {
      // Nothing more can come; like the empty body, this waits out the limit.
      platform::delay(static_cast<uint32_t>(std::min(kPollMs, left)));
    }
  }
}

void get_http_string(std::string_view url, Output& out) { fetch_http_text(url, 80, 5000, out); }

}  // namespace vondrel::net
