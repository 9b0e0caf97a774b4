// The HTTP/1.0 text fetch: one GET with the absolute URL as its target, the body as text.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/output.h"

namespace vondrel::net {

// Fetches `url` from its host on `port` and appends what arrived to `out`: the body (everything
// after the first LF CR LF), or the whole response when it has no such blank line, each received
// block up to its first zero byte. The whole call, connecting and reading included, ends within
// `time_limit_ms`; it ends sooner once something has arrived and the server has closed. A URL
// holding CR or LF sends nothing.
void fetch_http_text(std::string_view url, uint16_t port, int time_limit_ms, Output& out);

// The export: port 80, 5 seconds.
void get_http_string(std::string_view url, Output& out);

}  // namespace vondrel::net
