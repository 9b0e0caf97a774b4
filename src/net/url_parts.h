// SPDX-License-Identifier: MIT
// The parts of an http:// or https:// URL that a request needs, cut as RFC 3986 reads the
// authority: it runs from "://" to the first "/", "?" or "#", so an "@" or ":" in the path or the
// query never counts. Within it, user information ends at the last "@", a host in brackets is an
// IPv6 literal (with a zone after "%25", RFC 6874), and a ":" after the host starts the port. The
// fragment ("#...") is never part of the request target. The views point into the URL given.
// Beside them, how a redirect's Location is resolved against the URL that answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/failure.h"

namespace vondrel::net {

struct UrlParts {
  std::string_view scheme;  // before "://", as written
  bool tls = false;         // the scheme is https (any letter case)
  bool has_user_info = false;
  std::string_view user_info;  // before the "@", without it (still percent-encoded)
  std::string_view host;       // an IPv6 literal without its brackets and zone
  std::string_view zone;       // an IPv6 literal's zone ("eth0" of "[fe80::1%25eth0]"), or empty
  bool ipv6_literal = false;
  uint16_t port = 0;                // the URL's port, or the scheme's (443 for https, else 80)
  bool default_port = true;         // no port, or an empty one, was written
  std::string_view path_and_query;  // from the authority's end to the fragment; may be empty
};

// The parts of `url`, or nullopt with the reason in `why` (when given; EINVAL) when it holds a
// control byte or a byte that a URL cannot hold as it is (a space, '"', '<', '>', a backslash,
// '^', '`', '{', '|', '}', bytes from 0x80: they must be percent-encoded), has no "://", an empty
// host, an unclosed bracket, a zone that is not "%25" and unreserved characters, or a port that is
// not a decimal number from 0 to 65535.
std::optional<UrlParts> split_url(std::string_view url, Failure* why = nullptr);

// The host to connect to: an IPv6 literal with its zone as the system writes it ("fe80::1%eth0").
std::string connect_host(const UrlParts& parts);

// A server named as "host", "host:port", "[v6]" or "[v6]:port"; an IPv6 address written without
// brackets (it holds more than one ":") is a host alone. Without a port, `default_port`.
struct HostAndPort {
  std::string_view host;  // an IPv6 literal without its brackets; points into the text given
  uint16_t port = 0;
};

// nullopt when the host is empty, a bracket is not closed or followed by anything but ":port",
// or the port is not a decimal number from 1 to 65535.
std::optional<HostAndPort> split_host_port(std::string_view text, uint16_t default_port);

// The request target: the path and query, "/" when empty, with a "/" put before a bare query.
std::string request_target(const UrlParts& parts);

// The Host header's value: the host (in brackets for an IPv6 literal), and ":port" when the URL
// named a port other than the scheme's.
std::string host_header(const UrlParts& parts);

// The user information percent-decoded, as Basic credentials take it ("user:password").
std::string decoded_user_info(const UrlParts& parts);

// The Authorization header's value for the user information: "Basic " and its Base64 form.
std::string basic_authorization(const UrlParts& parts);

// The URL a redirect's Location names, resolved against the URL that answered as RFC 3986 resolves
// a reference (section 5.2): absolute, with the scheme left out ("//host/..."), from the root
// ("/...") or beside the current path, with "." and ".." segments removed and the fragment left
// out. Bytes that a URL cannot hold as they are (a space, say) are percent-encoded, as browsers
// and curl send them; control bytes stay, for split_url to refuse.
std::string redirect_target(std::string_view from, const UrlParts& from_parts,
                            std::string_view location);

}  // namespace vondrel::net
