// SPDX-License-Identifier: MIT
// The HTTP/1.1 file download: one GET (and the redirects it leads to), the body written byte for
// byte to a local file that appears whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_connection.h"
#include "net/url_parts.h"

namespace vondrel::net {

// The limits that end a transfer the server holds up. The export uses these defaults; tests
// shorten them.
struct DownloadLimits {
  int connect_ms = -1;          // the whole connect (each address still gets 10 s); -1: none
  int handshake_ms = 10000;     // the TLS handshake
  int silence_ms = 10000;       // no byte for this long ends the transfer (the head: in all)
  int window_ms = 30000;        // the transfer must move at least...
  int64_t window_bytes = 1024;  // ...this many bytes in every window of that length
  int max_redirects = 10;
};

// The request for a URL's parts on a route: the common start (target, Host, User-Agent, Basic
// credentials from the URL's user information), Accept and Connection: close.
std::string download_request(const UrlParts& url, const HttpRoute& route = {});

// Downloads `url` to the file at `path`: a 2xx answer's body, framed by chunked coding (which
// wins), by Content-Length, or by the server closing the connection (over TLS, with a TLS close;
// a reset is a failure, not an end). A head whose framing is unclear (an invalid or conflicting
// Content-Length, a transfer coding other than chunked) fails, as does a malformed chunk;
// redirects 301, 302, 303, 307 and 308 are followed up to max_redirects hops, never from https to
// http. The file is replaced only once the whole body has arrived; anything else leaves what was
// there untouched. 0 on success; -1 on failure, with the reason in `why` (its code as
// net/failure.h lists them). A URL that split_url refuses or that is not http or https sends
// nothing, and so does a Location holding a control byte (its other bytes that a URL cannot hold
// go percent-encoded).
int32_t download_file(std::string_view url, std::string_view path, const DownloadLimits& limits,
                      Failure* why);

// The export: the default limits, the reason recorded for GetLastErrorText.
int32_t download_http_file(std::string_view url, std::string_view path);

}  // namespace vondrel::net
