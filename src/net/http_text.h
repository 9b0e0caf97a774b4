// The HTTP/1.0 text fetch: one GET in origin form with a Host header, the body as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/output.h"

namespace vondrel::net {

// Fetches `url` (http, or https over TLS; the URL's port, else the scheme's) and appends the
// body to `out`: what follows the blank line that ends the head, each received block up to its
// first zero byte. Nothing is appended when no blank line ends the head, when more than
// `max_bytes` arrive, or on any failure. The whole call, connecting and the TLS handshake
// included, ends within `time_limit_ms`; it ends sooner once something has arrived and the server
// has closed. A URL holding CR or LF sends nothing.
void fetch_http_text(std::string_view url, int time_limit_ms, std::size_t max_bytes, Output& out);

// The export: 5 seconds, 64 MiB.
void get_http_string(std::string_view url, Output& out);

}  // namespace vondrel::net
