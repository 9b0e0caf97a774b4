// SPDX-License-Identifier: MIT
// The HTTP/1.0 text fetch: one GET in origin form with a Host header, the body as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/call/output.h"
#include "net/failure.h"

namespace vondrel::net {

// Fetches `url` (http, or https over TLS; the URL's port, else the scheme's) and appends the
// body to `out`, every byte of it. The answer is read as the download reads it: interim 1xx
// answers skipped, the body framed by chunked coding, by Content-Length or by the server's close,
// and given as soon as it is whole. The whole call, connecting and the TLS handshake included,
// ends within `time_limit_ms`.
//
// True for a whole 2xx body that is not empty. False with the reason in `why` otherwise (its code
// as net/failure.h lists them):
// - with the body appended, when the status is not 2xx (the reason quotes the status line), when
//   the body is empty (204, 304, Content-Length 0; the empty text, like any, is given when the
//   limit ends), and when a body that ends with the close was still open at the limit (what came
//   is appended);
// - with nothing appended, when the URL holds a control byte or is not http or https, on any
//   connection failure (a reset included), when more than `max_bytes` arrive, when the answer is
//   not HTTP, its framing is unclear, or its body is cut short.
bool fetch_http_text(std::string_view url, int time_limit_ms, std::size_t max_bytes, Output& out,
                     Failure* why);

// The export: 5 seconds, 64 MiB; a failure's reason recorded for GetLastErrorText.
void get_http_string(std::string_view url, Output& out);

}  // namespace vondrel::net
