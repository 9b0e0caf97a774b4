// SPDX-License-Identifier: MIT
// The HTTP/1.0 text fetch: one GET in origin form with a Host header, the body as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/output.h"

namespace vondrel::net {

// Fetches `url` (http, or https over TLS; the URL's port, else the scheme's) and appends the
// body to `out`: every byte that follows the blank line that ends the head, once the server has
// closed (or, when it keeps the connection open, once the limit ends). An empty
// body is given when the limit ends. The whole call, connecting and the TLS handshake included,
// ends within `time_limit_ms`. False with the reason in `why`, nothing appended, when the URL
// holds a control byte, on any connection failure (a reset included), when more than `max_bytes`
// arrive or when no blank line ends the head.
bool fetch_http_text(std::string_view url, int time_limit_ms, std::size_t max_bytes, Output& out,
                     std::string* why);

// The export: 5 seconds, 64 MiB; a failure's reason recorded for GetLastErrorText.
void get_http_string(std::string_view url, Output& out);

}  // namespace vondrel::net
