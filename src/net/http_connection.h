// SPDX-License-Identifier: MIT
// How the two HTTP clients reach a server and start their requests: directly (TLS for https,
// with a limit on the handshake), or through the proxy that the environment names as curl reads
// it, and the request line and header lines both clients send.
//
// Proxies: an http URL goes through `http_proxy`, an https URL through `https_proxy` or
// `HTTPS_PROXY`, either of them through `all_proxy` or `ALL_PROXY` when its own is not set; an
// empty value is no proxy. `HTTP_PROXY` is never read: CGI programs get it from a request's
// "Proxy:" header, so the client's caller could redirect its requests. `no_proxy` (or `NO_PROXY`)
// lists hosts reached directly, separated by commas or blanks: "*" (every host), a name (that
// name and every name ending in "." and it; a leading "." is ignored), an IP address (that
// address) or a range of addresses ("10.0.0.0/8", "fd00::/8": every address of the URL's host
// written as an address that shares the prefix). A proxy is "http://[user:password@]host[:port]" or
// just "host[:port]", port 1080 when none is written. A request for an http URL goes to the proxy
// in absolute form; for an https URL the proxy opens a tunnel (CONNECT) through which TLS runs with
// the origin server, whose certificate is checked against the URL's host. The proxy URL's user
// information goes to the proxy alone, as Proxy-Authorization: Basic.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/connection.h"
#include "net/url_parts.h"
#include "platform/clock.h"

namespace vondrel::net {

// The User-Agent both clients send, as servers and proxies expect one.
inline constexpr std::string_view kUserAgent = "Vondrel/" VONDREL_VERSION;

struct Proxy {
  std::string host;  // a name or a numeric address (an IPv6 literal without brackets)
  uint16_t port = 1080;
  std::string authorization;  // "Basic ..." from the proxy URL's user information, or empty
};

// Whether the URL's scheme is http or https (in any letter case): no other is fetched.
bool is_http(const UrlParts& url);

// Whether a `no_proxy` list exempts `host` (as a URL gives it; an IPv6 literal without brackets).
bool bypasses_proxy(std::string_view host, std::string_view no_proxy);

// The proxy the environment names for `url`: nullopt for a direct connection. False, with the
// reason, when it names one this client cannot use (an https:// or SOCKS proxy, or no host),
// which fails the request rather than sending it around the proxy.
bool proxy_for(const UrlParts& url, std::optional<Proxy>* proxy, Failure* why);

// An open connection for a request, and how the request must be written on it.
struct HttpRoute {
  std::unique_ptr<Connection> connection;
  bool absolute_form = false;       // to an http proxy: the whole URL as the target
  std::string proxy_authorization;  // sent with that request
};

// Connects for a request to `url` within `deadline`: connecting, the tunnel through a proxy, and
// for https the TLS handshake with the certificate checked against the URL's host. The tunnel's
// answer and the handshake each also end after `step_ms` (negative: the deadline alone). No
// connection on failure, with the reason in `why`.
HttpRoute open_http(const UrlParts& url, const platform::Deadline& deadline, int step_ms,
                    Failure* why);

// The request line and the header lines every request carries, each ending in CR LF: "GET", the
// target (absolute through an http proxy), `version`; Host; User-Agent; Basic credentials from the
// URL's user information; and the proxy's credentials when it is to get them.
std::string request_start(const UrlParts& url, const HttpRoute& route, std::string_view version);

}  // namespace vondrel::net
