// How the two HTTP clients reach a server and start their requests: a TCP connection to the URL's
// host (TLS for https, with its own limit on the handshake), and the request line and header lines
// both clients send.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "net/connection.h"
#include "net/url_parts.h"
#include "platform/clock.h"

namespace vondrel::net {

// The User-Agent both clients send, as servers and proxies expect one.
inline constexpr std::string_view kUserAgent = "Vondrel/" VONDREL_VERSION;

// An open connection for a request, and how the request must be written on it.
struct HttpRoute {
  std::unique_ptr<Connection> connection;
};

// Connects for a request to `url` within `deadline` (connecting, and for https the TLS handshake
// with the certificate checked against the URL's host); the handshake also ends after `step_ms`
// (negative: the deadline alone). No connection on failure, with the reason in `why`.
HttpRoute open_http(const UrlParts& url, const platform::Deadline& deadline, int step_ms,
                    std::string* why);

// The request line and the header lines every request carries, each ending in CR LF: "GET", the
// target, `version`; Host; User-Agent; and Basic credentials from the URL's user information.
std::string request_start(const UrlParts& url, const HttpRoute& route, std::string_view version);

}  // namespace vondrel::net
